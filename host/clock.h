// Time for the door: the wall clock, sleeps and the 18.2 Hz tick count.
// Everything goes through the installed Env's Clock (host/env.h) so tests
// can run minutes of door time in milliseconds.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>

namespace host {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the epoch; DOS date and time are the local time of it.
  virtual time_t now() = 0;
  // Milliseconds from an arbitrary start, never going back.
  virtual int64_t monotonic_ms() = 0;
  virtual void sleep_ms(int64_t ms) = 0;
  // How many times faster than real time it runs (1: a clock tests drive).
  virtual int scale() const { return 1; }
};

// The installed Env's clock: the system clock unless a test installed another.
Clock& clock();
// The system clock, running PELORIN_CLOCK_SCALE times faster than real time.
Clock& system_clock();

// How many times faster than real time the clock runs (PELORIN_CLOCK_SCALE,
// at least 1, for the system clock); 1 while a test clock is installed.
int clock_scale();
// Real milliseconds for a wait of door_ms of door time (at least 1 when
// door_ms > 0): for real waits such as poll timeouts.
int64_t real_ms(int64_t door_ms);

// PC timer ticks (18.2 per second) since the clock's start.
int64_t ticks();
inline void sleep_ms(int64_t ms) { clock().sleep_ms(ms); }

// A clock that tests drive: time moves only by advance() and sleep_ms().
// Safe to read from a service thread while the test advances it.
class FakeClock : public Clock {
 public:
  explicit FakeClock(time_t start = 1'798'761'600) : now_ms_(static_cast<int64_t>(start) * 1000) {}
  time_t now() override { return static_cast<time_t>(now_ms_.load() / 1000); }
  int64_t monotonic_ms() override { return now_ms_.load(); }
  void sleep_ms(int64_t ms) override {
    if (ms > 0) now_ms_ += ms;
  }
  void advance(int64_t ms) { now_ms_ += ms; }

 private:
  std::atomic<int64_t> now_ms_;
};

// A system clock running scale times faster than real time (what
// PELORIN_CLOCK_SCALE sets up for the default clock).
std::unique_ptr<Clock> make_system_clock(int scale);

// Local broken-down time of t.
struct tm local_time(time_t t);

}  // namespace host
