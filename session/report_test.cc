/*
 * Checks where log and error lines go: indented into the caller log until a configuration is read,
 * then without indent into the file that LOG names. The configuration and the caller log path are
 * shared by the whole process, so the fixture sets both before each test and resets them
 * afterwards.
 */
#include "session/report.h"

#include <gtest/gtest.h>

#include <string>

#include "session/config.h"
#include "session/session_state.h"
#include "host/testing/temp_dir.h"

namespace session {
namespace {

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_defaults(config());
    set_caller_log_path(dir.file("CALLERS.TMP"));
  }
  void TearDown() override {
    config_defaults(config());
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
  parse_config_text(config(), "LOG=" + dir.file("PELORIN.LOG") + "\n");
  write_log("after");
  write_log("again");
  // The line written earlier stays where it was, and the later ones do not appear here as well.
  EXPECT_EQ(dir.read("CALLERS.TMP"), "    before\r\n");
  EXPECT_EQ(dir.read("PELORIN.LOG"), "after\r\nagain\r\n");
}

TEST_F(ReportTest, UnwritableLogGoesOn) {
  // The directories do not exist, so the log can't be created; the line must then turn up on
  // stderr with the complaint.
  set_caller_log_path(dir.file("NO/SUCH/DIR/CALLERS.TMP"));
  testing::internal::CaptureStderr();
  write_log("lost line");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("* Unable to write to "), std::string::npos);
  EXPECT_NE(err.find("lost line"), std::string::npos);
}

}  // namespace
}  // namespace session
