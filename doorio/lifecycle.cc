// door_open and door_close: the drop file into the session, the line and
// the hooks, the local screen; and the way out with the exit message.
#include <cstring>
#include <string>
#include <utility>

#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "doorio/input_state.h"
#include "doorio/layer_state.h"
#include "doorio/local_screen.h"
#include "doorio/port_setting.h"
#include "doorio/serial.h"
#include "doorio/timer_hook.h"
#include "host/break_signal.h"
#include "host/console.h"
#include "host/fd_line.h"
#include "host/screen.h"

namespace doorio {
namespace {

constexpr const char* kExitMessages[] = {
    nullptr,
    "\r\n\aCARRIER LOST!!",
    "\r\n\aAutomatic disconnect, Keyboard Timeout!",
    "\r\n\aSysop has requested your return to the board...",
    "\r\n\a Returning to system, time Expired!",
};

Lifecycle& life() { return layer().lifecycle; }

bool is_pcboard(DropKind k) { return k == DropKind::kPcboardNew || k == DropKind::kPcboardOld; }

std::string& normal_exit_message() { return life().normal_exit_message; }

// Reads the drop file into the session: kOpened, or what failed.
OpenResult read_drop_file(const char* path, DoorSession& s) {
  char node_digit = 0;
  const DropKind kind = drop_kind_for_path(path, &node_digit);
  if (kind == DropKind::kNone) return OpenResult::kUnknownKind;
  if (is_pcboard(kind)) {
    // The binary record keeps the BBS's own call time.
    const OpenResult code = read_pcboard_sys(path, s);
    if (code != OpenResult::kOpened) return code;
    door_update_clock();
    std::memcpy(s.start_time, s.now_time, sizeof s.start_time);
    return OpenResult::kOpened;
  }
  DropLines lines;
  const OpenResult code = read_drop_text(path, &lines);
  if (code != OpenResult::kOpened) return code;
  if (kind == DropKind::kDoorSys) {
    std::string why = door_sys_refusal(lines);
    if (!why.empty()) {
      life().open_error = std::move(why);
      return OpenResult::kUnusable;
    }
  }
  s.local_display = 1;
  s.drop_kind = kind;
  switch (kind) {
    case DropKind::kDoorSys:
      read_door_sys(lines, s);
      break;
    case DropKind::kDorinfo:
      read_dorinfo(lines, node_digit, s);
      break;
    case DropKind::kCallinfo:
      read_callinfo(lines, s);
      break;
    case DropKind::kGeneric:
      read_generic_sys(lines, s);
      break;
    default:
      break;
  }
  door_update_clock();
  std::memcpy(s.start_time, s.now_time, sizeof s.start_time);
  copy_field(s.call_time, 5, s.start_time);
  return OpenResult::kOpened;
}

void sound_pending_beep() {
  if (timer_take_beep_request() && session().local_display == 1 && !timer_alarm_mute()) host::console_bell();
}

}  // namespace

void door_set_normal_exit_message(const std::string& text) { normal_exit_message() = text; }
const std::string& door_normal_exit_message() { return normal_exit_message(); }

const char* door_exit_message(int exit_reason) {
  if (exit_reason >= 1 && exit_reason <= 4) return kExitMessages[exit_reason];
  return normal_exit_message().c_str();
}

bool door_is_open() { return life().open; }

std::string door_line_name() { return serial_line_name(); }
const std::string& door_open_error() { return life().open_error; }
bool door_stderr_on_line() { return life().stderr_on_line; }

OpenResult door_open(const char* drop_path, const char* port_spec1, const char* port_spec2) {
  if (life().open) door_close();
  // Whatever the line is, a hang-up or termination signal ends the call
  // through the normal shut-down instead of killing the door.
  host::catch_stop_signals();
  DoorSession& s = session();
  set_local_attr(7);
  life().open_error.clear();
  if (!drop_path) return OpenResult::kCannotOpen;
  OpenResult code = read_drop_file(drop_path, s);
  if (code != OpenResult::kOpened) return code;

  s.local_mode = std::strchr(s.baud_text, 'L') ? 1 : 0;
  int port = s.port;
  if (!s.local_mode) {
    code = choose_port_spec(port_spec1, port_spec2, &port);
    if (code != OpenResult::kOpened) {
      s.local_mode = 1;
      pcboard_release();  // the door did not open: nothing to write back
      return code;
    }
  }
  door_update_clock();
  std::memcpy(s.start_time, s.now_time, sizeof s.start_time);

  std::string line_error;
  if (!serial_open(port, s.local_mode != 0, &line_error) && !life().opened_once) {
    // The caller's line cannot be had at all: the door does not open. (A
    // line that goes away while a program runs is a lost carrier instead.)
    serial_close();
    pcboard_release();
    life().open_error = line_error;
    return OpenResult::kNoLine;
  }
  life().opened_once = true;
  int line_in = -1, line_out = -1;
  serial_line_fds(&line_in, &line_out);
  life().stderr_on_line = host::same_file(2, line_in) || host::same_file(2, line_out);
  host::console_open(line_in, line_out);

  host::Screen& screen = host::screen();
  screen.window_bottom = kCallerWindowBottom;
  if (screen.row > kCallerWindowBottom) screen.row = kCallerWindowBottom;
  status_clear();
  status_draw();
  input_line()[0] = 0;

  time_setup_at_open();
  life().open = true;
  door_newline();
  if (s.drop_kind == DropKind::kPcboardOld) pcboard_old_minutes(s);
  return OpenResult::kOpened;
}

void door_close() {
  if (!life().open) return;
  DoorSession& s = session();
  if (is_pcboard(s.drop_kind)) pcboard_write_back(s);
  sound_pending_beep();
  serial_clear_stalled_output();

  const bool both_sides = s.remote_off == 0;
  if (both_sides) {
    door_newline();
    if (s.color) door_set_color(s.exit_color);
  } else if (!serial_tx_stalled()) {
    s.exit_reason = kExitCarrierLost;
    s.local_display = 1;
    if (s.hangup_requested) door_hangup();
  }
  const char* message = door_exit_message(s.exit_reason);
  if (both_sides) {
    for (const char* p = message; *p; ++p) door_putc(*p);
  } else {
    door_print_local(message);
  }

  // The queue drains even while the door is ending.
  const uint16_t ending = s.ending;
  s.ending = 0;
  serial_close();
  s.ending = ending;
  host::console_close();
  life().open = false;
}

}  // namespace doorio
