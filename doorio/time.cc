// Time accounting: minutes used and left by the HH:MM clock texts, the
// time check of every key poll, the inactivity thresholds and sleeps.
#include <cstring>
#include <ctime>

#include "doorio/clock_text.h"
#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "doorio/layer_state.h"
#include "doorio/serial.h"
#include "doorio/timer_hook.h"
#include "host/clock.h"

namespace doorio {
namespace {

// Stops at the first character that is not a digit, so "7:" gives 7, an empty text gives 0 and the
// closing NUL is never passed.
int two_digits(const char* p) {
  int v = 0;
  for (int i = 0; i < 2 && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// A negative difference means midnight lies between the two times: 00:02 less 23:55 is 2 - 1435 =
// -1433, which becomes 7. A span of a day or more looks like a shorter one.
int positive_minutes(int diff) { return diff < 0 ? diff + 1440 : diff; }

bool is_pcboard(DropKind k) { return k == DropKind::kPcboardNew || k == DropKind::kPcboardOld; }

void event_warning() {
  door_newline();
  door_set_color(12);
  door_print("Warning, Time adjusted due to upcoming event!");
}

}  // namespace

int clock_minutes(const char* text) {
  // Tested left to right so that a text of under three characters is not read past its end; it
  // counts as hours alone. The hour must fill two places: "21:30" gives 1290.
  if (!text[0] || !text[1] || !text[2]) return 60 * two_digits(text);
  return 60 * two_digits(text) + two_digits(text + 3);
}

// Works from now_time as last stored, so door_update_clock must have run first. An event time
// already past today counts as tomorrow's.
int minutes_until_event() {
  DoorSession& s = session();
  return positive_minutes(clock_minutes(s.event_time) - clock_minutes(s.now_time));
}

// "aa?bb?cc" from three numbers, two digits each.
void three_pairs(char* out, int a, int b, int c, char sep) {
  const int v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    // The second remainder brings negative numbers into 0 to 99 too; the year 2027 gives 27.
    const int n = ((v[i] % 100) + 100) % 100;
    out[i * 3] = static_cast<char>('0' + n / 10);
    out[i * 3 + 1] = static_cast<char>('0' + n % 10);
    if (i < 2) out[i * 3 + 2] = sep;
  }
  out[8] = 0;
}

void door_update_clock() {
  // Every key poll asks; the texts change once a second.
  ClockTexts& c = layer().clock;
  time_t now = host::clock().now();
  if (now != c.shown) {
    struct tm t = host::local_time(now);
    three_pairs(c.now_text, t.tm_hour, t.tm_min, t.tm_sec, ':');
    three_pairs(c.today_text, t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, '/');
    c.shown = now;
  }
  DoorSession& s = session();
  std::memcpy(s.now_time, c.now_text, sizeof c.now_text);
  std::memcpy(s.today, c.today_text, sizeof c.today_text);
}

int door_time_used() {
  door_update_clock();
  DoorSession& s = session();
  return positive_minutes(clock_minutes(s.now_time) - clock_minutes(s.start_time));
}

int door_time_left() { return session().minutes_allowed - door_time_used(); }

void door_check_time() {
  DoorSession& s = session();
  int left = door_time_left();
  if (s.drop_kind == DropKind::kPcboardNew) pcboard_store_word(109, static_cast<int16_t>(left));
  // A sum of 0 still passes, so the call ends only once the allowance is exceeded.
  if (s.time_adjust + left < 0) {
    s.exit_reason = kExitTimeUp;
    s.ending = 1;
  }
}

void door_adjust_time(int minutes) {
  DoorSession& s = session();
  if (!is_pcboard(s.drop_kind)) return;
  s.time_adjust = static_cast<int16_t>(s.time_adjust + minutes);
  if (s.event_active && !s.event_slide) {
    int total = door_time_left() + s.time_adjust;
    int until = minutes_until_event();
    if (total > until) {
      // Cuts the credit so that the total ends exactly at the event: 20 left plus 15 credit
      // against 30 until the event leaves a credit of 10.
      s.time_adjust = static_cast<int16_t>(s.time_adjust - (total - until));
      event_warning();
    }
  }
  pcboard_store_word(s.drop_kind == DropKind::kPcboardOld ? 119 : 78, s.time_adjust);
}

// The event check of door_open, then the drop file's credit is banked.
void time_setup_at_open() {
  DoorSession& s = session();
  if (s.drop_kind == DropKind::kPcboardNew && s.event_active && !s.event_slide) {
    // minutes_until_event reads now_time, which must be current here.
    door_update_clock();
    int over = s.minutes_allowed - minutes_until_event();
    if (over > 0) {
      s.minutes_allowed = static_cast<int16_t>(s.minutes_allowed - over);
      event_warning();
    }
  }
  s.time_banked = s.time_adjust;
  s.time_adjust = 0;
}

void door_set_key_timeout(int warn_minutes, int timeout_minutes) {
  timer_set_thresholds(warn_minutes, timeout_minutes);
}

void door_sleep(int seconds) {
  // In tick-sized slices so the line and the timer are served meanwhile.
  int64_t left = static_cast<int64_t>(seconds) * 1000;
  while (left > 0) {
    // The last slice is only what remains, so the sum is exact: one second is 18 slices of 55 ms
    // and one of 10.
    int64_t slice = left < 55 ? left : 55;
    host::sleep_ms(slice);
    serial_service();
    left -= slice;
  }
}

}  // namespace doorio
