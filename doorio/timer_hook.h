// The 18.2 Hz timer hook: carrier watch, keyboard inactivity and the
// status-line refresh request. Runs from the line service under the layer
// lock; it only sets flags and counters.
#pragma once
#include <cstdint>

namespace doorio {

// Starts counting ticks from now (door_open) / stops (door_close).
void timer_install();
void timer_remove();
// Runs every tick that fell due since the last call. Lock held.
void timer_run_due_ticks_locked();
// Suspends the hook's work (sysop shell) without losing its counters.
void timer_suspend(bool on);

// Every local key, every received byte and every block of a file display.
void timer_reset_idle();
void timer_reset_idle_locked();
bool timer_kbd_timed_out();

// The status-refresh request (set about once a minute).
bool timer_take_status_request();
void timer_clear_status_request();

// The local warning tone asked for by the inactivity warning; the main
// flow sounds it (the sysop terminal belongs to the main flow).
bool timer_take_beep_request();
void timer_set_alarm_mute(bool on);
bool timer_alarm_mute();

struct TimerCounters {
  int carrier_misses;
  int idle_seconds;
  int idle_minutes;
  int warn_minutes;
  int timeout_minutes;
};
TimerCounters timer_counters();
void timer_set_thresholds(int warn_minutes, int timeout_minutes);
// Back to a fresh program's counters.
void timer_reset();

// door_open's time set-up: the event check, then the drop file's time
// credit goes into time_banked.
void time_setup_at_open();
int minutes_until_event();

}  // namespace doorio
