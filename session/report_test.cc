#include "session/report.h"

#include <gtest/gtest.h>

#include <string>

#include "session/config.h"
#include "session/session_state.h"
#include "host/clock.h"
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
  EXPECT_EQ(dir.read("CALLERS.TMP"), "    before\r\n");
  EXPECT_EQ(dir.read("PELORIN.LOG"), "after\r\nagain\r\n");
}

TEST_F(ReportTest, UnwritableLogGoesOn) {
  set_caller_log_path(dir.file("NO/SUCH/DIR/CALLERS.TMP"));
  testing::internal::CaptureStderr();
  write_log("lost line");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("* Unable to write to "), std::string::npos);
  EXPECT_NE(err.find("lost line"), std::string::npos);
}

struct FatalExit {
  int code;
};
[[noreturn]] void throw_exit(int code) { throw FatalExit{code}; }

TEST_F(ReportTest, FatalErrorWaitsThreeSecondsAndExitsWithTheCode) {
  host::FakeClock clock;
  host::set_clock(&clock);
  set_exit_function(throw_exit);
  set_last_error(2);
  int64_t before = clock.monotonic_ms();
  testing::internal::CaptureStderr();
  int code = -1;
  try {
    fatal_error(1);
  } catch (const FatalExit& e) {
    code = e.code;
  }
  std::string err = testing::internal::GetCapturedStderr();
  set_exit_function(nullptr);
  set_last_error(0);
  host::set_clock(nullptr);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(clock.monotonic_ms() - before, 3000);
  EXPECT_TRUE(run_state().door_closed);
  run_state().door_closed = false;
  EXPECT_NE(err.find("Fatal Error [2] - Pelorin Shut Down...\r\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\n(3 seconds delay)...\n"), std::string::npos);
}

TEST(ReportDeathTest, FatalErrorEndsTheProgram) {
  host::FakeClock clock;
  EXPECT_EXIT(
      {
        host::set_clock(&clock);
        fatal_error(7);
      },
      ::testing::ExitedWithCode(7), "Shut Down");
}

}  // namespace
}  // namespace session
