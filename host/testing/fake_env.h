// An Env for tests: each part is the real one until the test sets it, so a
// fixture installs one object (with ScopedEnv) for the clock, the caller's
// line, the programs it starts and the write faults.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/clock.h"
#include "host/env.h"
#include "host/line.h"
#include "host/process.h"
#include "host/write_fault.h"

namespace host::testing {

// A line a test owns, lent to the door: it is not closed with the door.
class BorrowedLine : public ForwardingLine {
 public:
  using ForwardingLine::ForwardingLine;
};

class FakeEnv : public Env {
 public:
  using Spawn = std::function<int(const std::vector<std::string>& argv, const ChildStreams& streams, int* err)>;

  // The clock (not owned); nullptr: the system clock.
  void set_clock(Clock* c) { clock_.store(c); }
  // The line every COMn opens to (not owned); nullptr: the configured line.
  void set_line(Line* line) { line_.store(line); }
  // Runs in place of every program; empty: the real program runs.
  void set_spawn(Spawn spawn) { spawn_ = std::move(spawn); }
  // The fault-injecting writer of every file write.
  WriteFaults& write_faults() { return faults_; }

  Clock& clock() override {
    Clock* c = clock_.load();
    return c != nullptr ? *c : default_env().clock();
  }
  int run_child(const std::vector<std::string>& argv, const ChildStreams& streams, int* err) override {
    return spawn_ ? spawn_(argv, streams, err) : default_env().run_child(argv, streams, err);
  }
  std::string com_line_setting(int n) override {
    return line_.load() != nullptr ? std::string() : default_env().com_line_setting(n);
  }
  std::unique_ptr<Line> open_com_line(int n, std::string* error) override {
    Line* line = line_.load();
    if (line == nullptr) return default_env().open_com_line(n, error);
    return std::make_unique<BorrowedLine>(line);
  }
  WriteAllowance write_allowance(std::string_view path, int64_t n) override { return faults_.allowance(path, n); }

 private:
  std::atomic<Clock*> clock_{nullptr};
  std::atomic<Line*> line_{nullptr};
  Spawn spawn_;
  WriteFaults faults_;
};

}  // namespace host::testing
