// The key polls: the sysop's keyboard and the caller's line merged into one
// stream. Every poll also runs the time check, the status refresh and the
// local warning tone.
#include <deque>
#include <mutex>

#include "doorio/doorio.h"
#include "doorio/input_state.h"
#include "doorio/layer_state.h"
#include "doorio/local_screen.h"
#include "doorio/serial.h"
#include "doorio/timer_hook.h"
#include "host/clock.h"
#include "host/console.h"

namespace doorio {
namespace {

constexpr uint8_t kCtrlK = 0x0B;
constexpr int kIdleMs = 10;

KeyPolls& keys() { return layer().keys; }

int read_local_key() {
  std::deque<int>& test_keys = keys().test_keys;
  if (!test_keys.empty()) {
    int k = test_keys.front();
    test_keys.pop_front();
    return k;
  }
  return host::console_read_key();
}

}  // namespace

// For tests (doorio/testing.h).
void door_push_local_key_for_testing(int key_word) { keys().test_keys.push_back(key_word); }

void set_showing_file(bool on) { keys().showing_file = on; }
bool showing_file() { return keys().showing_file; }
int door_key_source() { return keys().key_source; }
bool door_unhandled_ext_key() { return keys().unhandled_ext; }

void input_reset() { keys() = KeyPolls{}; }

// Milliseconds to the clock's next full second.
int ms_to_next_second() { return static_cast<int>(1000 - host::clock().monotonic_ms() % 1000); }

// A caller's keys, the carrier and the timer all come through the line's
// service thread: with it running and no sysop keyboard to look at, the
// wait lasts until its next pass or the next second. Otherwise a short nap.
void input_idle() {
  const bool local_keys = host::console_available() || !keys().test_keys.empty();
  if (local_keys || !serial_wait_service_pass(ms_to_next_second())) serial_idle(kIdleMs);
}

uint16_t door_local_key() {
  DoorSession& s = session();
  s.ext_key = 0;
  keys().unhandled_ext = false;
  int key = read_local_key();
  if (key < 0) return 0;
  timer_reset_idle();
  if (key & 0xFF) return static_cast<uint16_t>(key & 0xFF);
  s.ext_key = static_cast<uint16_t>(key);
  keys().unhandled_ext = true;
  if (sysop_key(static_cast<uint16_t>(key))) {
    s.ext_key = 0;
    keys().unhandled_ext = false;
    keys().key_source = 1;
    return 0;
  }
  return static_cast<uint16_t>(key);
}

uint16_t door_remote_key() {
  if (!serial_byte_waiting()) return 0;
  keys().key_source = 2;
  uint8_t b = serial_take_byte();
  if (keys().nul_prefix) {
    // The second half of an extended key ends the line being typed; the
    // input's caller looks at ext_key.
    if (b == 0x0E) return 0;
    keys().nul_prefix = false;
    session().ext_key = static_cast<uint16_t>(b << 8);
    return 0x0D;
  }
  if (b == 0) {
    keys().nul_prefix = true;
    return 0;
  }
  return b;
}

uint16_t door_inkey() {
  serial_poll_service();
  DoorSession& s = session();
  if (door_is_open()) door_check_time();
  if (timer_take_beep_request() && s.local_display == 1 && !timer_alarm_mute()) host::console_bell();
  if (timer_take_status_request() && !keys().showing_file) status_refresh();
  keys().key_source = 0;
  uint16_t key = door_local_key();
  if (key) {
    keys().key_source = 1;
    return key;
  }
  return door_remote_key();
}

int door_abort_check() {
  if (door_inkey() == kCtrlK) return 1;
  return serial_abort_flag() ? 1 : 0;
}

}  // namespace doorio
