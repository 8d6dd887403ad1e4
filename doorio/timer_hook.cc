// The timer hook, run once for every PC timer tick (18.2 a second) that the
// host clock says has passed. Ticks that fell due while nothing served the
// line are caught up in order, so a minute of door time is always 1092 ticks.
#include "doorio/timer_hook.h"

#include <atomic>
#include <mutex>

#include "doorio/doorio.h"
#include "doorio/layer_lock.h"
#include "doorio/layer_state.h"
#include "doorio/serial.h"
#include "host/break_signal.h"
#include "host/clock.h"

namespace doorio {
namespace {

TimerHook& hook() { return layer().timer; }
TimerState& st() { return hook().counters; }

bool take(std::atomic<bool>& request) {
  return request.load(std::memory_order_relaxed) && request.exchange(false, std::memory_order_acq_rel);
}

void inactivity_warning_locked() {
  TimerState& t = st();
  hook().beep_request.store(true, std::memory_order_release);  // the local tone; the main flow sounds it
  if (!t.local_mode && !serial_tx_busy_locked()) serial_send_bell_locked();
}

void tick_locked() {
  TimerState& t = st();
  DoorSession& s = session();
  if (s.remote_off) return;
  ++t.tick_counter;
  if (!t.local_mode && --t.carrier_divider == 0) {
    t.carrier_divider = 9;
    if (!serial_carrier_locked() && ++t.carrier_misses > 9) {
      s.remote_off = 1;
      s.exit_reason = kExitCarrierLost;
      s.ending = 1;
      return;
    }
  }
  if (t.tick_counter <= 18) return;
  t.tick_counter = 0;
  if (++t.status_seconds == 59) {
    t.status_seconds = 0;
    hook().status_request.store(true, std::memory_order_release);
  }
  if (++t.idle_seconds == 59) {
    t.idle_seconds = 0;
    ++t.idle_minutes;
    if (t.idle_minutes >= t.warn_minutes) {
      if (t.idle_minutes == t.timeout_minutes) {
        t.kbd_timed_out = true;
        s.exit_reason = kExitInactivity;
        inactivity_warning_locked();
        s.ending = 1;
      } else {
        inactivity_warning_locked();
      }
    }
  }
}

}  // namespace

void timer_install() {
  std::lock_guard<std::mutex> g(layer_mutex());
  TimerState& t = st();
  t.installed = true;
  t.suspended = false;
  t.local_mode = session().local_mode != 0;
  t.last_tick = host::ticks();
  host::catch_break(true);
}

void timer_remove() {
  std::lock_guard<std::mutex> g(layer_mutex());
  st().installed = false;
  host::catch_break(false);
}

void timer_run_due_ticks_locked() {
  TimerState& t = st();
  if (!t.installed) return;
  // Ctrl-Break: the call winds down through the normal shut-down; the
  // break itself is ignored.
  if (host::take_break()) session().ending = 1;
  // A front end that saw the caller go, or anyone who stops the door, ends
  // the call as a lost carrier does.
  DoorSession& s = session();
  if (host::stop_signalled() && !s.remote_off) {
    s.remote_off = 1;
    s.exit_reason = kExitCarrierLost;
    s.ending = 1;
  }
  int64_t now = host::ticks();
  if (t.suspended) {
    t.last_tick = now;
    return;
  }
  while (t.last_tick < now) {
    ++t.last_tick;
    tick_locked();
  }
}

void timer_suspend(bool on) {
  std::lock_guard<std::mutex> g(layer_mutex());
  st().suspended = on;
  if (!on) st().last_tick = host::ticks();
}

void timer_reset_idle_locked() {
  st().idle_seconds = 0;
  st().idle_minutes = 0;
}

void timer_reset_idle() {
  std::lock_guard<std::mutex> g(layer_mutex());
  timer_reset_idle_locked();
}

bool timer_kbd_timed_out() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return st().kbd_timed_out;
}

bool timer_take_status_request() { return take(hook().status_request); }

void timer_clear_status_request() { hook().status_request.store(false, std::memory_order_release); }

bool timer_take_beep_request() { return take(hook().beep_request); }

void timer_set_alarm_mute(bool on) {
  std::lock_guard<std::mutex> g(layer_mutex());
  st().alarm_mute = on;
}

bool timer_alarm_mute() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return st().alarm_mute;
}

TimerCounters timer_counters() {
  std::lock_guard<std::mutex> g(layer_mutex());
  const TimerState& t = st();
  return TimerCounters{t.carrier_misses, t.idle_seconds, t.idle_minutes, t.warn_minutes, t.timeout_minutes};
}

void timer_set_thresholds(int warn_minutes, int timeout_minutes) {
  std::lock_guard<std::mutex> g(layer_mutex());
  // Stored as bytes.
  st().warn_minutes = static_cast<uint8_t>(warn_minutes);
  st().timeout_minutes = static_cast<uint8_t>(timeout_minutes);
  timer_reset_idle_locked();
}

void timer_reset() {
  std::lock_guard<std::mutex> g(layer_mutex());
  st() = TimerState{};
  hook().status_request.store(false);
  hook().beep_request.store(false);
}

}  // namespace doorio
