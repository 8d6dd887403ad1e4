/*
 * Keeps one process-wide fault and tells a writer how many of its bytes may go in before it
 * strikes. A caller can ask write_fault_may_apply without the lock and needs
 * write_fault_allowance, which takes the mutex and uses up the budget, only when the answer is
 * true.
 */
#include "host/write_fault.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "host/ascii_case.h"

namespace host {

namespace {

// -1: the environment is not read yet; 0: no fault; 1: a fault is armed.
std::atomic<int> g_state{-1};
std::mutex g_mutex;
WriteFault g_fault;  // under g_mutex

bool ends_with_ignoring_case(std::string_view s, std::string_view suffix) {
  return suffix.size() <= s.size() && equal_ignoring_case(s.substr(s.size() - suffix.size()), suffix);
}

// Under g_mutex: the first look reads the environment.
void read_environment_once() {
  // A fault set or cleared in code before the first write has moved the state off -1, so the
  // environment is then never read.
  if (g_state.load(std::memory_order_relaxed) != -1) return;
  const char* text = std::getenv("PELORIN_TEST_WRITE_FAULT");
  WriteFault f;
  if (text != nullptr && parse_write_fault(text, &f)) {
    g_fault = f;
    g_state.store(1, std::memory_order_relaxed);
  } else {
    g_state.store(0, std::memory_order_relaxed);
  }
}

}  // namespace

void set_write_fault(const WriteFault& fault) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fault = fault;
  g_state.store(1, std::memory_order_relaxed);
}

void clear_write_fault() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fault = WriteFault{};
  g_state.store(0, std::memory_order_relaxed);
}

bool parse_write_fault(std::string_view text, WriteFault* fault) {
  WriteFault f;
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view budget = text.substr(0, colon);
  auto [end, ec] = std::from_chars(budget.data(), budget.data() + budget.size(), f.budget);
  // "1x" stops from_chars before the end and "-1" parses but is negative; both are refused.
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
  // Later colons belong to the suffix: "12:nospace:/tmp/a:b" gives "/tmp/a:b".
  if (second != std::string_view::npos) f.path_suffix = rest.substr(second + 1);
  *fault = f;
  return true;
}

// -1 counts as true, so that the first write reaches the allowance call that reads the
// environment.
bool write_fault_may_apply() { return g_state.load(std::memory_order_relaxed) != 0; }

WriteAllowance write_fault_allowance(std::string_view path, int64_t n) {
  std::lock_guard<std::mutex> lock(g_mutex);
  read_environment_once();
  WriteAllowance a;
  a.bytes = n;
  if (g_state.load(std::memory_order_relaxed) != 1 || !ends_with_ignoring_case(path, g_fault.path_suffix)) return a;
  if (n <= g_fault.budget) {
    g_fault.budget -= n;
    return a;
  }
  // With a budget of 10, a write of 6 leaves 4; the next write of 6 gets 4 and leaves 0.
  a.bytes = g_fault.budget;
  g_fault.budget = 0;
  a.stop = g_fault.action == WriteFault::Action::kStop;
  if (a.stop) {  // one stop only: after it the program runs on as usual
    g_fault = WriteFault{};
    g_state.store(0, std::memory_order_relaxed);
  }
  return a;
}

}  // namespace host
