#include "door/fatal_exit.h"

#include <gtest/gtest.h>

#include <string>

#include "doorio/doorio.h"
#include "doorio/test_fixture.h"
#include "host/clock.h"
#include "host/testing/fake_env.h"
#include "host/testing/temp_dir.h"
#include "session/config.h"
#include "session/report.h"
#include "session/session_state.h"

namespace door {
namespace {

struct FatalExit {
  int code;
};
[[noreturn]] void throw_exit(int code) { throw FatalExit{code}; }

// Runs fatal_error and gives the code it ended with.
int run_fatal(int exit_code) {
  set_exit_function(throw_exit);
  int code = -1;
  try {
    fatal_error(exit_code);
  } catch (const FatalExit& e) {
    code = e.code;
  }
  set_exit_function(nullptr);
  return code;
}

class FatalExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session::config_defaults(session::config());
    session::set_caller_log_path(dir.file("CALLERS.TMP"));
  }
  void TearDown() override {
    session::set_last_error(0);
    session::set_failed_path("");
    session::config_defaults(session::config());
    session::set_caller_log_path("");
    session::run_state() = session::RunState{};
  }
  host::testing::TempDir dir;
};

TEST_F(FatalExitTest, WaitsThreeSecondsAndExitsWithTheCode) {
  host::FakeClock clock;
  host::testing::FakeEnv env;
  env.set_clock(&clock);
  host::ScopedEnv installed(&env);
  session::set_last_error(2);
  int64_t before = clock.monotonic_ms();
  testing::internal::CaptureStderr();
  int code = run_fatal(1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(clock.monotonic_ms() - before, 3000);
  EXPECT_TRUE(session::run_state().door_closed);
  EXPECT_NE(err.find("Fatal Error [2] - Pelorin Shut Down...\r\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\n(3 seconds delay)...\n"), std::string::npos);
}

TEST_F(FatalExitTest, StandardErrorRepeatsTheReportThePathAndTheReason) {
  host::FakeClock clock;
  host::testing::FakeEnv env;
  env.set_clock(&clock);
  host::ScopedEnv installed(&env);
  session::report_error("TEXT3");
  session::set_last_error(2);
  session::set_failed_path(dir.file("USERS.PEL"));
  testing::internal::CaptureStderr();
  run_fatal(0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("TEXT3\nFatal Error [2] - Pelorin Shut Down...\n" + dir.file("USERS.PEL") +
                     ": No such file or directory\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(dir.read("CALLERS.TMP"), "    TEXT3\r\n    ----- Closed DOOR Pelorin at 00:00:03 -----\r\n");
}

TEST(FatalExitDeathTest, EndsTheProgram) {
  host::FakeClock clock;
  host::testing::FakeEnv env;
  env.set_clock(&clock);
  EXPECT_EXIT(
      {
        host::ScopedEnv installed(&env);
        fatal_error(7);
      },
      ::testing::ExitedWithCode(7), "Shut Down");
}

class FatalExitOpenDoorTest : public doorio::testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    session::config_defaults(session::config());
    session::set_caller_log_path(dir_.file("CALLERS.TMP"));
    session::run_state() = session::RunState{};
    session::run_state().work_dir = dir_.path();
    ASSERT_EQ(open_remote(), doorio::OpenResult::kOpened);
    session::run_state().drop_path = dir_.file("DOOR.SYS");
    sent();
  }
  void TearDown() override {
    if (doorio::door_is_open()) doorio::door_close();
    session::set_last_error(0);
    session::set_caller_log_path("");
    session::run_state() = session::RunState{};
    DoorTest::TearDown();
  }
};

TEST_F(FatalExitOpenDoorTest, TellsTheCallerAndClosesTheDoor) {
  session::set_last_error(2);
  EXPECT_EQ(run_fatal(0), 0);
  EXPECT_FALSE(doorio::door_is_open());
  EXPECT_TRUE(session::run_state().door_closed);
  EXPECT_NE(line_.output().find("Fatal Error [2] - Pelorin Shut Down...\r\n"), std::string::npos) << line_.output();
}

// The sysop's screen takes a line end as DOS wrote one to the console: each
// text of the fatal exit starts at the left edge of its own row.
TEST_F(FatalExitOpenDoorTest, TheDelayNoticeStartsItsOwnRow) {
  session::set_last_error(2);
  run_fatal(0);
  int found = -1;
  for (int r = 0; r < 25; ++r) {
    if (row(r).find("(3 seconds delay)...") != std::string::npos) found = r;
  }
  ASSERT_GE(found, 0);
  EXPECT_EQ(row(found).rfind("(3 seconds delay)...", 0), 0u) << row(found);
  EXPECT_EQ(row(found - 2).rfind("No such file or directory", 0), 0u) << row(found - 2);
}

}  // namespace
}  // namespace door
