/*
 * Checks the door's time limit, inactivity count, carrier watch, Ctrl-Break handling and sleep
 * against a fake clock and line. A test opens the door on a DOOR.SYS fixture, moves the clock and
 * then looks at the session, the timer counters or the bytes sent. advance_ms also serves the line
 * and runs the due ticks, while the time limit is looked at only when door_inkey polls. Tests that
 * are not about inactivity may set thresholds of 100 and 200 minutes to keep it from ending the
 * call first.
 */
#include <signal.h>

#include <algorithm>
#include <string>

#include "doorio/doorio.h"
#include "doorio/test_fixture.h"
#include "doorio/timer_hook.h"

namespace doorio {
namespace {

using testing::door_sys_lines;
using testing::DoorTest;

// A line whose carrier the test switches off and on again.
class FlakyLine : public host::FakeLine {
 public:
  bool carrier() override { return up; }
  // With the carrier down, reads and writes fail with -1 as well.
  int read(uint8_t* buf, int n) override { return up ? FakeLine::read(buf, n) : -1; }
  int write(const uint8_t* buf, int n) override { return up ? FakeLine::write(buf, n) : -1; }
  bool up = true;
};

class TimeTest : public DoorTest {
 protected:
  OpenResult open_with_minutes(const char* minutes) {
    auto lines = door_sys_lines();
    // Index 18 is the fixture's "60"; the "3600" before it stays as it is.
    lines[18] = minutes;
    return open_with(lines);
  }
  // Returns the running total, not just the new bells, because sent() empties the output on each
  // call.
  int bells() {
    std::string out = sent();
    bell_count_ += static_cast<int>(std::count(out.begin(), out.end(), '\a'));
    return bell_count_;
  }
  int bell_count_ = 0;
};

TEST_F(TimeTest, TimeLimitEndsTheCallAtTheFirstPollAfterIt) {
  ASSERT_EQ(open_with_minutes("10"), OpenResult::kOpened);
  door_set_key_timeout(100, 200);
  EXPECT_EQ(door_time_left(), 10);
  // At 00:10:59 the clock minutes used are 10, leaving 0, which is still allowed. One second later
  // they are 11 and the time left is -1.
  advance_ms((10 * 60 + 59) * 1000);
  door_inkey();
  EXPECT_EQ(session().ending, 0);
  EXPECT_EQ(door_time_used(), 10);
  advance_ms(1000);
  EXPECT_EQ(session().ending, 0);  // only a key poll checks the time
  door_inkey();
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(session().exit_reason, kExitTimeUp);
  EXPECT_EQ(door_time_left(), -1);
}

TEST_F(TimeTest, ElapsedTimeAcrossMidnight) {
  // Moved before the door opens, because the start time is taken then.
  clock_.advance(-5 * 60 * 1000);  // 23:55
  ASSERT_EQ(open_with_minutes("30"), OpenResult::kOpened);
  EXPECT_STREQ(session().start_time, "23:55:00");
  clock_.advance(7 * 60 * 1000);
  EXPECT_EQ(door_time_used(), 7);
  EXPECT_EQ(door_time_left(), 23);
  EXPECT_STREQ(session().now_time, "00:02:00");
}

TEST_F(TimeTest, AdjustTimeOnlyForPcboard) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  door_adjust_time(-3);
  EXPECT_EQ(session().time_adjust, 0);
  // Opening has already moved the drop file's -5 from time_adjust to time_banked.
  EXPECT_EQ(session().time_banked, -5);
}

TEST_F(TimeTest, CreditIsNotCountedInTheTimeLeft) {
  auto lines = door_sys_lines();
  lines[18] = "1";
  lines[41] = "-5";
  ASSERT_EQ(open_with(lines), OpenResult::kOpened);
  door_set_key_timeout(100, 200);
  // With 1 minute allowed, a credit of -5 counted in would end the call at this first poll.
  advance_ms(60 * 1000);
  door_inkey();
  EXPECT_EQ(session().ending, 0);  // left 0, adjust 0
  advance_ms(60 * 1000);
  door_inkey();
  EXPECT_EQ(session().ending, 1);
}

TEST_F(TimeTest, InactivityWarningsThenDisconnect) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  sent();
  door_set_key_timeout(1, 5);
  // 59 counts of 19 ticks make the 1121. 61 seconds are 1110 ticks, just short of the first
  // warning; 62 seconds are 1128, just past it.
  advance_ms(61'000);
  EXPECT_EQ(bells(), 0);
  advance_ms(1'000);  // a "minute" is 1121 ticks, about 61.6 seconds
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(timer_counters().idle_minutes, 1);
  advance_ms(3 * 61'600);
  EXPECT_EQ(bells(), 4);
  EXPECT_EQ(session().ending, 0);
  advance_ms(61'600);
  EXPECT_EQ(bells(), 5);
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(session().exit_reason, kExitInactivity);
  EXPECT_TRUE(timer_kbd_timed_out());
  door_close();
  // The last bells() emptied the output, so this text was written by door_close.
  EXPECT_NE(line_.output().find("\r\n\aAutomatic disconnect, Keyboard Timeout!"), std::string::npos);
}

TEST_F(TimeTest, AnyKeyRestartsTheInactivityCount) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  sent();
  door_set_key_timeout(1, 5);
  // Each stretch of 50 seconds is below the 61.6 of one idle minute, but all four together would
  // pass three of them. A restart that failed would therefore show up as a bell.
  advance_ms(50'000);
  line_.feed("x");  // a byte from the caller
  advance_ms(50'000);
  door_push_local_key_for_testing('q');  // a key on the sysop's keyboard
  door_inkey();
  advance_ms(50'000);
  EXPECT_EQ(bells(), 0);
  door_set_key_timeout(1, 5);  // and the thresholds call
  advance_ms(50'000);
  EXPECT_EQ(bells(), 0);
  EXPECT_EQ(timer_counters().idle_minutes, 0);
}

TEST_F(TimeTest, InactivityInLocalModeSendsNoBell) {
  ASSERT_EQ(open_local(), OpenResult::kOpened);
  door_set_key_timeout(1, 2);
  // Two idle minutes are 2242 ticks, about 123.2 seconds.
  advance_ms(125'000);
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(session().exit_reason, kExitInactivity);
  EXPECT_EQ(line_.output(), "");
}

class CarrierTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // Replaces the fixture's line before the door opens. sent() still reads line_, so these tests
    // look at flaky_.output() instead.
    env_.set_line(&flaky_);
    ASSERT_EQ(open_remote(), OpenResult::kOpened);
    door_set_key_timeout(100, 200);
  }
  // Rounds down: one tick gives 54 ms, slightly less than a real tick, so a single step may run no
  // tick at all. miss_samples therefore loops on the miss count and not on a number of steps.
  static int64_t ms_for_ticks(int ticks) { return ticks * 10'000 / 182; }
  // Runs ticks until n more carrier samples have found no carrier.
  void miss_samples(int n) {
    // The target is relative because misses from earlier drop-outs stay in the count.
    const int target = timer_counters().carrier_misses + n;
    flaky_.up = false;
    while (timer_counters().carrier_misses < target && !session().ending) advance_ms(ms_for_ticks(1));
    flaky_.up = true;
  }
  FlakyLine flaky_;
};

TEST_F(CarrierTest, TenMissedSamplesEndTheCall) {
  flaky_.up = false;
  advance_ms(ms_for_ticks(88));  // the tenth sample falls on tick 91
  EXPECT_EQ(session().ending, 0);
  EXPECT_EQ(timer_counters().carrier_misses, 9);
  advance_ms(ms_for_ticks(6));
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(session().remote_off, 1);
  EXPECT_EQ(session().exit_reason, kExitCarrierLost);
  door_close();
  EXPECT_EQ(flaky_.output(), "");
}

TEST_F(CarrierTest, ShortDropOutsAddUp) {
  for (int i = 0; i < 3; ++i) {
    miss_samples(3);
    // About ten samples find the carrier here, and none of them lowers the count: three rounds of
    // 3 leave 9, and the next miss is the tenth.
    advance_ms(ms_for_ticks(90));
  }
  EXPECT_EQ(session().ending, 0);
  EXPECT_EQ(timer_counters().carrier_misses, 9);
  miss_samples(1);
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(session().exit_reason, kExitCarrierLost);
}

TEST_F(CarrierTest, NoCarrierWatchWhileRemoteOff) {
  session().remote_off = 1;
  flaky_.up = false;
  // Long enough for some twenty samples, but a tick returns before sampling while remote_off is
  // set.
  advance_ms(ms_for_ticks(200));
  EXPECT_EQ(session().ending, 0);
  EXPECT_EQ(timer_counters().carrier_misses, 0);
}

TEST_F(TimeTest, CtrlBreakEndsTheCallOnlyWhileTheDoorIsOpen) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  ASSERT_EQ(raise(SIGINT), 0);  // caught: the test goes on
  // The signal is only noted when it arrives; the next pass of the line service turns it into the
  // end of the call.
  advance_ms(55);
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(session().exit_reason, 0) << "no exit reason of its own";
  door_close();
  struct sigaction now = {};
  // A null new action makes sigaction only report the current one.
  ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "closing the door gives Ctrl-C back";
}

TEST_F(TimeTest, SleepWaitsTheWholeTime) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  const int64_t before = clock_.monotonic_ms();
  door_sleep(3);
  // Exact, since 54 slices of 55 ms and a last one of 30 make 3000. Zero and negative times below
  // never enter the loop.
  EXPECT_EQ(clock_.monotonic_ms() - before, 3000);
  door_sleep(0);
  door_sleep(-1);
  EXPECT_EQ(clock_.monotonic_ms() - before, 3000);
}

}  // namespace
}  // namespace doorio
