#include "host/break_signal.h"

#include <signal.h>

#include <atomic>

namespace host {
namespace {

// Lock-free, so safe in the handler and read from any thread.
std::atomic<bool> break_seen{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_break(int) { break_seen.store(true); }

}  // namespace

void catch_break(bool on) {
  struct sigaction sa = {};
  sa.sa_handler = on ? on_break : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  if (!on) break_seen.store(false);
}

bool take_break() { return break_seen.exchange(false); }

}  // namespace host
