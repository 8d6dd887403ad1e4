/*
 * Decides how many bytes of a file write go in before a planned fault strikes. Each WriteFaults
 * guards its one fault and budget with its own mutex, while g_may_apply counts the armed ones
 * across the process, so that asking whether a fault is possible needs no lock. That count starts
 * at one, which sends the first write on to write_fault_allowance(), where the environment is read
 * before the installed Env is asked.
 */
#include "host/write_fault.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "host/ascii_case.h"
#include "host/env.h"

namespace host {

namespace {

// Armed WriteFaults, plus one while the environment is not read yet.
std::atomic<int> g_may_apply{1};

bool ends_with_ignoring_case(std::string_view s, std::string_view suffix) {
  // The sizes are compared first because the subtraction would wrap round for a path shorter than
  // the suffix.
  return suffix.size() <= s.size() && equal_ignoring_case(s.substr(s.size() - suffix.size()), suffix);
}

void read_environment_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* text = std::getenv("PELORIN_TEST_WRITE_FAULT");
    WriteFault f;
    // Arming comes before the starting count is taken off, so with a fault the counter goes 1, 2,
    // 1 and never shows 0 in between.
    if (text != nullptr && parse_write_fault(text, &f)) environment_write_faults().arm(f);
    g_may_apply.fetch_sub(1, std::memory_order_relaxed);
  });
}

}  // namespace

// An armed fault must give back its count, or every later write would go on taking the slow path.
WriteFaults::~WriteFaults() { clear(); }

// The caller holds mutex_. Arming twice in a row counts once, so a single clear brings the counter
// back.
void WriteFaults::set_armed_locked(bool armed) {
  if (armed == armed_) return;
  armed_ = armed;
  g_may_apply.fetch_add(armed ? 1 : -1, std::memory_order_relaxed);
}

void WriteFaults::arm(const WriteFault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  set_armed_locked(true);
}

void WriteFaults::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = WriteFault{};
  set_armed_locked(false);
}

WriteAllowance WriteFaults::allowance(std::string_view path, int64_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  WriteAllowance a;
  a.bytes = n;
  if (!armed_ || !ends_with_ignoring_case(path, fault_.path_suffix)) return a;
  // With a budget of 10, a write of 6 leaves 4 and the next write of 6 gets only 4. A write of
  // exactly what is left still goes in whole.
  if (n <= fault_.budget) {
    fault_.budget -= n;
    return a;
  }
  a.bytes = fault_.budget;
  fault_.budget = 0;
  a.stop = fault_.action == WriteFault::Action::kStop;
  if (a.stop) {  // one stop only: after it the program runs on as usual
    fault_ = WriteFault{};
    set_armed_locked(false);
  }
  return a;
}

WriteFaults& environment_write_faults() {
  static WriteFaults faults;
  return faults;
}

bool parse_write_fault(std::string_view text, WriteFault* fault) {
  WriteFault f;
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view budget = text.substr(0, colon);
  auto [end, ec] = std::from_chars(budget.data(), budget.data() + budget.size(), f.budget);
  // The number must fill the whole field, which rules out 1x; -1 does parse and is refused for its
  // sign.
  if (ec != std::errc() || end != budget.data() + budget.size() || f.budget < 0) return false;
  std::string_view rest = text.substr(colon + 1);
  const size_t second = rest.find(':');
  const std::string_view action = rest.substr(0, second);
  if (action == "nospace") {
    f.action = WriteFault::Action::kNoSpace;
  } else if (action == "stop") {
    f.action = WriteFault::Action::kStop;
  } else {
    return false;
  }
  // Only the first two colons separate fields, so the suffix may contain more of them.
  if (second != std::string_view::npos) f.path_suffix = rest.substr(second + 1);
  *fault = f;
  return true;
}

// This is only a hint; the decision is made under the mutex in allowance().
bool write_fault_may_apply() { return g_may_apply.load(std::memory_order_relaxed) != 0; }

WriteAllowance write_fault_allowance(std::string_view path, int64_t n) {
  read_environment_once();
  return env().write_allowance(path, n);
}

}  // namespace host
