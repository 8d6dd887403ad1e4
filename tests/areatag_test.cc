// The areatag program as the sysop runs it: in the door's directory, on
// Spitfire's conference file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/testing/child_session.h"
#include "host/testing/temp_dir.h"

namespace tests {
namespace {

using host::testing::run_program_capture;
using host::testing::RunResult;
using host::testing::TempDir;

std::string areatag() {
  const char* dir = std::getenv("PELORIN_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/areatag/areatag";
}

std::string conference(const std::string& name) {
  std::string r(128, 'x');  // leftovers everywhere but the name
  r[3] = static_cast<char>(name.size());
  r.replace(4, name.size(), name);
  return r;
}

TEST(AreatagProgramTest, WritesTheListInTheCurrentDirectoryOnce) {
  TempDir d;
  d.write("sf/SFMCONF.DAT", conference("Main Board") + conference("FidoNet International Echo"));
  RunResult r = run_program_capture({areatag(), d.file("sf/SFMCONF.DAT"), "-2"}, {}, {}, d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "\xfe AREATAG Utility for use with Pelorin\n2 Conference names listed in CONFLIST.PEL\n");
  EXPECT_EQ(d.read("CONFLIST.PEL"), "Board\r\nInternational\r\n");

  r = run_program_capture({areatag(), d.file("sf/SFMCONF.DAT")}, {}, {}, d.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "\xfe AREATAG Utility for use with Pelorin\n"
            "CONFLIST.PEL already exists.  Delete it if you wish to create a new one.\n");
  EXPECT_EQ(d.read("CONFLIST.PEL"), "Board\r\nInternational\r\n");
}

TEST(AreatagProgramTest, UsageAndUnreadableFileExitWithOne) {
  TempDir d;
  RunResult r = run_program_capture({areatag()}, {}, {}, d.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("SYNTAX:\n  AREATAG conf_dat_file [-][word_number]\n"), std::string::npos) << r.out;
  r = run_program_capture({areatag(), "NOSUCH.DAT", "2"}, {}, {}, d.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(std::filesystem::exists(d.file("CONFLIST.PEL")));
}

}  // namespace
}  // namespace tests
