// The door's system calls a test needs to stand in for: the clock, the
// caller's line, starting programs and the write-fault decision of every
// file write. Code reaches them through env(); the real Env is in place
// unless a test installed another (host/testing/fake_env.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/write_fault.h"

namespace host {

class Clock;
class Line;
struct ChildStreams;

class Env {
 public:
  virtual ~Env() = default;
  // The wall clock, the monotonic clock and sleeps (host/clock.h).
  virtual Clock& clock() = 0;
  // Runs a found program and waits, as run_child (host/process.h) does.
  virtual int run_child(const std::vector<std::string>& argv, const ChildStreams& streams, int* err) = 0;
  // The caller's line of COMn: what it is opened from (for the log; empty
  // when that says nothing) and the line itself, as open_com_line does.
  virtual std::string com_line_setting(int n) = 0;
  virtual std::unique_ptr<Line> open_com_line(int n, std::string* error) = 0;
  // Of n bytes about to be written to path, those that go in before a
  // fault; asked only while write_fault_may_apply() (host/write_fault.h).
  virtual WriteAllowance write_allowance(std::string_view path, int64_t n) = 0;
};

// The system's own: the system clock (PELORIN_CLOCK_SCALE applied), real
// programs and lines, and the write fault of PELORIN_TEST_WRITE_FAULT.
class RealEnv : public Env {
 public:
  Clock& clock() override;
  int run_child(const std::vector<std::string>& argv, const ChildStreams& streams, int* err) override;
  std::string com_line_setting(int n) override;
  std::unique_ptr<Line> open_com_line(int n, std::string* error) override;
  WriteAllowance write_allowance(std::string_view path, int64_t n) override;
};

RealEnv& default_env();
// The installed Env, else default_env().
Env& env();
// Installs e (nullptr restores default_env()). Not owned.
void set_env(Env* e);

// Installs an Env for its lifetime and puts back the one before.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* e);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

}  // namespace host
