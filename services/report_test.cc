#include "services/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "host/file.h"
#include "host/testing/temp_dir.h"

namespace services {
namespace {

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_log_file("");
    set_caller_log_path(dir.file("CALLERS.TMP"));
  }
  void TearDown() override {
    set_log_file("");
    set_caller_log_path("");
  }
  host::testing::TempDir dir;
};

TEST_F(ReportTest, CallerLogLinesAreIndented) {
  write_log("first");
  report_error("No Messages Found.");
  EXPECT_EQ(dir.read("CALLERS.TMP"), "    first\r\n    No Messages Found.\r\n");
}

TEST_F(ReportTest, LogFileOnceTheConfigurationIsRead) {
  write_log("before");  // the configuration is not read yet: caller log
  set_log_file(dir.file("PELORIN.LOG"));
  write_log("after");
  write_log("again");
  EXPECT_EQ(dir.read("CALLERS.TMP"), "    before\r\n");
  EXPECT_EQ(dir.read("PELORIN.LOG"), "after\r\nagain\r\n");
}

// Another node logs into the same file while this one keeps it open: every
// line lands whole at the end, none overwrites another.
TEST_F(ReportTest, KeptOpenLogInterleavesWithOtherNodes) {
  set_log_file(dir.file("PELORIN.LOG"));
  {
    const LogKeptOpen kept;
    write_log("node 1 first");
    ASSERT_TRUE(host::write_file(dir.file("PELORIN.LOG"), dir.read("PELORIN.LOG") + "node 2\r\n"));
    write_log("node 1 second");
  }
  write_log("closed again");
  EXPECT_EQ(dir.read("PELORIN.LOG"), "node 1 first\r\nnode 2\r\nnode 1 second\r\nclosed again\r\n");
}

// The log named changes while it is kept open: lines follow the new name.
TEST_F(ReportTest, KeptOpenLogFollowsTheConfiguredName) {
  const LogKeptOpen kept;
  write_log("caller log");
  set_log_file(dir.file("PELORIN.LOG"));
  write_log("log file");
  EXPECT_EQ(dir.read("CALLERS.TMP"), "    caller log\r\n");
  EXPECT_EQ(dir.read("PELORIN.LOG"), "log file\r\n");
}

TEST_F(ReportTest, UnwritableLogGoesOn) {
  set_caller_log_path(dir.file("NO/SUCH/DIR/CALLERS.TMP"));
  testing::internal::CaptureStderr();
  write_log("lost line");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("* Unable to write to "), std::string::npos);
  EXPECT_NE(err.find("lost line"), std::string::npos);
}

// What a fatal exit shows the sysop for the path that failed.
TEST_F(ReportTest, NamedPathAddsTheHostPathWhenItDiffers) {
  ::setenv("PELORIN_DRIVE_C", dir.path().c_str(), 1);
  const struct {
    std::string path;
    std::string named;
  } cases[] = {
      {"C:\\PELORIN.CNF", "C:\\PELORIN.CNF (" + dir.file("PELORIN.CNF") + ")"},
      {"MISSING.CNF", "MISSING.CNF (/srv/bbs/pelorin/MISSING.CNF)"},  // beside the door
      {dir.file("USERS.PEL"), dir.file("USERS.PEL")},                 // already a host path
      {"Q:\\PELWORK\\", "Q:\\PELWORK\\"},                             // a drive without a mapping
  };
  for (const auto& c : cases) EXPECT_EQ(named_path(c.path, "/srv/bbs/pelorin/"), c.named) << c.path;
  ::unsetenv("PELORIN_DRIVE_C");
}

}  // namespace
}  // namespace services
