/*
 * Takes door time from the installed Env's clock and derives ticks and real waits from it. The
 * system clock notes a wall and a steady start when built. Scaled, now() and monotonic_ms() both
 * grow from the same steady reading, so they advance together.
 */
#include "host/clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "host/env.h"

namespace host {
namespace {

int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int read_scale() {
  const char* s = std::getenv("PELORIN_CLOCK_SCALE");
  if (s == nullptr) return 1;
  char* end = nullptr;
  long n = std::strtol(s, &end, 10);
  // Trailing text is accepted, so "50x" gives 50; no digits, 1 or less, or over 1,000,000 gives
  // real time.
  if (end == s || n <= 1 || n > 1'000'000) return 1;
  return static_cast<int>(n);
}

// The real clock. PELORIN_CLOCK_SCALE=N (N > 1) makes door time run N times
// faster than real time, so end-to-end runs cover minutes in seconds.
class SystemClock : public Clock {
 public:
  explicit SystemClock(int scale)
      : scale_(scale < 1 ? 1 : scale), start_wall_(::time(nullptr)), start_ms_(steady_ms()) {}
  time_t now() override {
    if (scale_ == 1) return ::time(nullptr);
    return start_wall_ + static_cast<time_t>(monotonic_ms() / 1000);
  }
  int64_t monotonic_ms() override { return (steady_ms() - start_ms_) * scale_; }
  void sleep_ms(int64_t ms) override {
    if (ms <= 0) return;
    int64_t real = ms / scale_;
    if (real == 0) real = 1;
    struct timespec ts = {static_cast<time_t>(real / 1000), static_cast<long>(real % 1000) * 1'000'000L};
    // nanosleep leaves the remaining time in ts, so a signal does not shorten the wait.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
  int scale() const override { return scale_; }

 private:
  int scale_;
  time_t start_wall_;
  int64_t start_ms_;
};

}  // namespace

Clock& system_clock() {
  static SystemClock c(read_scale());
  return c;
}

std::unique_ptr<Clock> make_system_clock(int scale) { return std::make_unique<SystemClock>(scale); }

Clock& clock() { return env().clock(); }

int clock_scale() { return clock().scale(); }

int64_t real_ms(int64_t door_ms) {
  // A negative poll timeout stays negative and so still waits without limit.
  if (door_ms <= 0) return door_ms;
  int64_t r = door_ms / clock_scale();
  return r == 0 ? 1 : r;
}

// Whole-number form of 18.2 per second: 10,000 ms gives 182.
int64_t ticks() { return clock().monotonic_ms() * 182 / 10'000; }

struct tm local_time(time_t t) {
  struct tm out = {};
  ::localtime_r(&t, &out);
  return out;
}

}  // namespace host
