/*
 * Checks the file exchange between the board and the bridge against real files in temporary
 * folders. The cases follow a request's path: its text is split into drop file and argument, the
 * DOS path is mapped to a host file, the port is read from that file, and the request and
 * completion files are taken and written. The drive mapping reaches the code through environment
 * variables, which the fixture sets before each of its tests.
 */
#include "bridge/exchange.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "host/file.h"
#include "host/testing/temp_dir.h"

namespace bridge {
namespace {

TEST(ParseRequestTest, LinesOfTheBatchFile) {
  struct Case {
    const char* text;
    bool ok;
    const char* drop;
    const char* argument;
  };
  // Line ends may be CR LF or a bare LF, and a blank before them is dropped. An empty first line
  // refuses the request even when a path follows on the second.
  const Case cases[] = {
      {"C:\\SF\\DOOR.SYS\r\nC:\\PEL\\NODE1.CNF\r\n", true, "C:\\SF\\DOOR.SYS", "C:\\PEL\\NODE1.CNF"},
      {"C:\\SF\\DOOR.SYS \r\n", true, "C:\\SF\\DOOR.SYS", ""},
      {"C:\\DOOR.SYS\n", true, "C:\\DOOR.SYS", ""},
      {"\r\nC:\\X.CNF\r\n", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_request(c.text);
    ASSERT_EQ(r.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r->drop_file, c.drop);
    EXPECT_EQ(r->argument, c.argument);
  }
}

class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() + "c/SF");
    std::filesystem::create_directories(dir_.path() + "outside");
    dir_.write("c/SF/DOOR.SYS", "COM2:\r\n38400\r\n");
    dir_.write("c/SF/LOCAL.SYS", "COM0:\r\n");
    dir_.write("c/SF/ODD.SYS", "Remote\r\n");
    dir_.write("outside/DOOR.SYS", "COM1:\r\n");
    // This link lies on the drive but leads out of it, so a path through it holds no ".." and
    // still has to be refused.
    std::filesystem::create_symlink(dir_.path() + "outside", dir_.path() + "c/LINK");
    ::setenv("PELORIN_DRIVE_C", (dir_.path() + "c").c_str(), 1);
    ::unsetenv("PELORIN_DRIVE_Q");
  }
  // The environment belongs to the whole process, so a mapping left behind would reach later tests
  // and point at a deleted folder.
  void TearDown() override { ::unsetenv("PELORIN_DRIVE_C"); }
  host::testing::TempDir dir_;
};

TEST_F(DropFileTest, OnlyFilesOnAMappedDriveAreTaken) {
  // Resolved because the temporary folder may itself be reached through a link; canonical throws
  // unless the file exists.
  const std::string inside = std::filesystem::canonical(dir_.path() + "c/SF/DOOR.SYS").string();
  struct Case {
    std::string dos;
    std::string host;  // empty: refused
  };
  const Case cases[] = {
      {"C:\\SF\\DOOR.SYS", inside},
      {"c:\\sf\\door.sys", inside},
      {"\\SF\\DOOR.SYS", inside},
      {"C:\\SF\\MISSING.SYS", ""},
      {"C:\\..\\outside\\DOOR.SYS", ""},
      {"C:\\SF\\..\\..\\outside\\DOOR.SYS", ""},
      {"C:\\LINK\\DOOR.SYS", ""},
      {"C:\\SF", ""},
      {"Q:\\DOOR.SYS", ""},
      {"DOOR.SYS", ""},
      {dir_.path() + "outside/DOOR.SYS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    std::string why;
    EXPECT_EQ(drop_file_host_path(c.dos, &why), c.host);
    EXPECT_EQ(why.empty(), !c.host.empty()) << why;
  }
}

TEST_F(DropFileTest, PortComesFromTheFirstLine) {
  struct Case {
    const char* file;
    int port;
  };
  // 0 stands for no usable port, whether the line says COM0:, names no port or the file is
  // missing; why tells them apart from success.
  const Case cases[] = {{"c/SF/DOOR.SYS", 2}, {"c/SF/LOCAL.SYS", 0}, {"c/SF/ODD.SYS", 0}, {"c/SF/NONE.SYS", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string why;
    EXPECT_EQ(drop_file_port(dir_.path() + c.file, &why), c.port);
    EXPECT_EQ(why.empty(), c.port != 0);
  }
}

TEST(ExchangeFolderTest, RequestIsTakenOnceAndWhole) {
  host::testing::TempDir dir;
  EXPECT_FALSE(take_request(dir.path()));
  dir.write("DOOR.REQ", "C:\\DOOR.SYS");  // the board has not ended the line yet
  EXPECT_FALSE(take_request(dir.path()));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "DOOR.REQ"));
  dir.write("DOOR.REQ", "C:\\DOOR.SYS\r\n");
  EXPECT_EQ(take_request(dir.path()).value_or(""), "C:\\DOOR.SYS\r\n");
  // The successful take above used the request up, so the same caller is not served twice.
  EXPECT_FALSE(take_request(dir.path()));
  dir.write("door.req", "C:\\DOOR.SYS\r\n");
  EXPECT_TRUE(take_request(dir.path()));

  std::string why;
  ASSERT_TRUE(write_done(dir.path(), 3, &why)) << why;
  EXPECT_EQ(dir.read("DOOR.END"), "3\r\n");
  // The one entry is DOOR.END, which also shows that the lower-case request was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

TEST(ExchangeFolderTest, MissingOrNotAFolderIsNamed) {
  host::testing::TempDir dir;
  dir.write("file", "x");
  EXPECT_EQ(check_exchange_folder(dir.path()), "");
  EXPECT_NE(check_exchange_folder(dir.path() + "missing").find("No such file"), std::string::npos);
  EXPECT_NE(check_exchange_folder(dir.path() + "file").find("not a directory"), std::string::npos);
  std::string why;
  EXPECT_FALSE(write_done(dir.path() + "missing", 0, &why));
  EXPECT_NE(why.find("DOOR.END"), std::string::npos);
}

}  // namespace
}  // namespace bridge
