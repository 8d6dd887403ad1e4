/*
 * Checks tick and scale arithmetic on a clock the test moves, and elapsed time on the real one
 * with lower bounds only, since a sleep may run long.
 */
#include "host/clock.h"

#include <gtest/gtest.h>

#include "host/env.h"
#include "host/testing/fake_env.h"

namespace host {
namespace {

TEST(Clock, FakeClockDrivesTicksAndSleeps) {
  FakeClock fake(1000);
  testing::FakeEnv env;
  env.set_clock(&fake);
  ScopedEnv installed(&env);
  int64_t t0 = ticks();
  sleep_ms(10'000);
  // The start is 1,000,000 ms, or 18,200 ticks, and the end 1,010,000 ms, or 18,382, so no
  // rounding interferes.
  EXPECT_EQ(ticks() - t0, 182);
  EXPECT_EQ(clock().now(), 1010);
  fake.advance(500);
  EXPECT_EQ(clock().monotonic_ms(), 1'010'500);
  EXPECT_EQ(clock_scale(), 1);
  EXPECT_EQ(real_ms(100), 100);
}

TEST(Clock, SystemClockMovesForward) {
  int64_t a = clock().monotonic_ms();
  clock().sleep_ms(5);
  EXPECT_GE(clock().monotonic_ms(), a + 1);
  time_t now = clock().now();
  EXPECT_GT(now, 1'700'000'000);
  struct tm tm = local_time(now);
  EXPECT_GE(tm.tm_year, 123);
}

TEST(Clock, ScaledClockRunsDoorTimeFaster) {
  auto fast = make_system_clock(100);
  time_t wall0 = fast->now();
  int64_t t0 = fast->monotonic_ms();
  // Two door seconds: at least that much door time passes, in ~20 real ms.
  fast->sleep_ms(2000);
  EXPECT_GE(fast->monotonic_ms() - t0, 2000);
  // now() drops part seconds, so the bound is one below the two slept.
  EXPECT_GE(fast->now() - wall0, 1);
}

}  // namespace
}  // namespace host
