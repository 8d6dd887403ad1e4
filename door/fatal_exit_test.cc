#include "door/fatal_exit.h"

#include <gtest/gtest.h>

#include <string>

#include "door/call_state.h"
#include "door/startup.h"
#include "doorio/doorio.h"
#include "doorio/test_fixture.h"
#include "host/clock.h"
#include "host/status.h"
#include "host/testing/fake_env.h"
#include "host/testing/temp_dir.h"
#include "records/run_state.h"
#include "services/report.h"
#include "services/text_table_test_fixture.h"

namespace door {
namespace {

struct FatalExit {
  int code;
};
// The installed function must not return, or fatal_error would go on to std::exit and end the test
// program; throwing leaves it by unwinding to run_fatal.
[[noreturn]] void throw_exit(int code) { throw FatalExit{code}; }

// Runs fatal_error on the failure and gives the code it ended with.
int run_fatal(const host::Status& failure, int exit_code) {
  set_exit_function(throw_exit);
  int code = -1;
  try {
    fatal_error(failure, exit_code);
  } catch (const FatalExit& e) {
    code = e.code;
  }
  set_exit_function(nullptr);
  return code;
}

class FatalExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services::set_log_file("");
    services::set_caller_log_path(dir.file("CALLERS.TMP"));
  }
  void TearDown() override {
    services::set_log_file("");
    services::set_caller_log_path("");
  }
  host::testing::TempDir dir;
  CallState state;  // the call the exit ends
  const LiveCall live{state};
};

TEST_F(FatalExitTest, WaitsThreeSecondsAndExitsWithTheCode) {
  host::FakeClock clock;
  host::testing::FakeEnv env;
  env.set_clock(&clock);
  host::ScopedEnv installed(&env);
  int64_t before = clock.monotonic_ms();
  testing::internal::CaptureStderr();
  int code = run_fatal(host::Status::failed(2), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(clock.monotonic_ms() - before, 3000);
  EXPECT_TRUE(state.run.door_closed);
  EXPECT_NE(err.find("Fatal Error [2] - Pelorin Shut Down...\r\n"), std::string::npos) << err;
  EXPECT_NE(err.find("\n(3 seconds delay)...\n"), std::string::npos);
}

TEST_F(FatalExitTest, StandardErrorRepeatsTheReportThePathAndTheReason) {
  host::FakeClock clock;
  host::testing::FakeEnv env;
  env.set_clock(&clock);
  host::ScopedEnv installed(&env);
  services::report_error("TEXT3");
  testing::internal::CaptureStderr();
  run_fatal(host::Status::failed(2, dir.file("USERS.PEL")), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("TEXT3\nFatal Error [2] - Pelorin Shut Down...\n" + dir.file("USERS.PEL") +
                     ": No such file or directory\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(dir.read("CALLERS.TMP"), "    TEXT3\r\n    ----- Closed DOOR Pelorin at 00:00:03 -----\r\n");
}

// A failure that names its entry repeats that entry, whatever was reported
// last; the path's host name follows the door's when the two differ.
TEST_F(FatalExitTest, StandardErrorRepeatsTheFailuresEntry) {
  host::FakeClock clock;
  host::testing::FakeEnv env;
  env.set_clock(&clock);
  host::ScopedEnv installed(&env);
  ASSERT_TRUE(services::testing::load_numbered_text_table(dir.path()));
  state.run.home_dir = dir.path();
  services::report_error("an earlier report");
  testing::internal::CaptureStderr();
  run_fatal(host::Status::failed(13, "USERS.PEL", 30), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("TEXT30\nFatal Error [13] - Pelorin Shut Down...\nUSERS.PEL (" + dir.file("USERS.PEL") +
                     "): Permission denied\n"),
            std::string::npos)
      << err;
}

TEST(FatalExitDeathTest, EndsTheProgram) {
  host::FakeClock clock;
  host::testing::FakeEnv env;
  env.set_clock(&clock);
  EXPECT_EXIT(
      {
        host::ScopedEnv installed(&env);
        fatal_error(host::Status::failed(2), 7);
      },
      ::testing::ExitedWithCode(7), "Shut Down");
}

class FatalExitOpenDoorTest : public doorio::testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    services::set_log_file("");
    services::set_caller_log_path(dir_.file("CALLERS.TMP"));
    state.run.work_dir = dir_.path();
    ASSERT_EQ(open_remote(), doorio::OpenResult::kOpened);
    state.run.drop_path = dir_.file("DOOR.SYS");
    sent();
  }
  void TearDown() override {
    if (doorio::door_is_open()) doorio::door_close();
    services::set_caller_log_path("");
    DoorTest::TearDown();
  }
  CallState state;  // the call the exit ends
  const LiveCall live{state};
};

TEST_F(FatalExitOpenDoorTest, TellsTheCallerAndClosesTheDoor) {
  EXPECT_EQ(run_fatal(host::Status::failed(2), 0), 0);
  EXPECT_FALSE(doorio::door_is_open());
  EXPECT_TRUE(state.run.door_closed);
  EXPECT_NE(line_.output().find("Fatal Error [2] - Pelorin Shut Down...\r\n"), std::string::npos) << line_.output();
}

// The handler at exit closes the live call's door unless another path did;
// one that did leaves the session (here still open) alone.
TEST_F(FatalExitOpenDoorTest, TheHandlerAtExitClosesTheLiveCallsDoorOnce) {
  const struct {
    bool closed_before;
    bool open_after;
  } cases[] = {{true, true}, {false, false}};  // the door opened by SetUp, closed by the last
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closed_before);
    ASSERT_TRUE(doorio::door_is_open());
    state.run.door_opened = true;
    state.run.door_closed = c.closed_before;
    close_door_at_exit();
    EXPECT_EQ(doorio::door_is_open(), c.open_after);
    EXPECT_TRUE(state.run.door_closed);
  }
}

// The sysop's screen takes a line end as DOS wrote one to the console: each
// text of the fatal exit starts at the left edge of its own row.
TEST_F(FatalExitOpenDoorTest, TheDelayNoticeStartsItsOwnRow) {
  run_fatal(host::Status::failed(2), 0);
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
