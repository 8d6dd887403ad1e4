/*
 * Handlers do no more than set an atomic flag; ordinary code polls the flags afterwards.
 */
#include "host/break_signal.h"

#include <signal.h>

#include <atomic>

namespace host {
namespace {

// Lock-free, so safe in the handler and read from any thread.
std::atomic<bool> break_seen{false};
std::atomic<bool> stop_seen{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_break(int) { break_seen.store(true); }
void on_stop(int) { stop_seen.store(true); }

}  // namespace

void catch_break(bool on) {
  struct sigaction sa = {};
  sa.sa_handler = on ? on_break : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  // Cleared after SIG_DFL is in place; the other order would let a SIGINT in between leave a stale
  // break.
  if (!on) break_seen.store(false);
}

// Reads and clears in one step, so several SIGINTs before a call count as one.
bool take_break() { return break_seen.exchange(false); }

void catch_stop_signals() {
  struct sigaction sa = {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT, SIGPIPE}) ::sigaction(sig, &sa, nullptr);
}

bool stop_signalled() { return stop_seen.load(); }

void clear_stop_signal() { stop_seen.store(false); }

}  // namespace host
