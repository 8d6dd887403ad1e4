// The door I/O layer: the caller's session (DoorSession), output and colour,
// input, the drop file and the door's lifecycle, time limits and the line
// driver. Every other folder talks to the caller and the local screen only
// through these operations.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/screen.h"
#include "host/utf8_line.h"

namespace doorio {

// A session flag that the line service thread may change at any moment
// (carrier loss, inactivity). Reads and writes like a plain number.
template <typename T>
class SharedFlag {
 public:
  constexpr SharedFlag(T v = 0) noexcept : v_(v) {}
  SharedFlag(const SharedFlag& o) noexcept : v_(o.load()) {}
  SharedFlag& operator=(const SharedFlag& o) noexcept {
    v_.store(o.load());
    return *this;
  }
  SharedFlag& operator=(T v) noexcept {
    v_.store(v);
    return *this;
  }
  operator T() const noexcept { return load(); }
  T load() const noexcept { return v_.load(); }

 private:
  std::atomic<T> v_;
};

enum class DropKind { kNone, kDoorSys, kDorinfo, kCallinfo, kGeneric, kPcboardNew, kPcboardOld };

// The caller and the line. One instance for the whole run, kept by this
// layer (its line thread sets the flags); the layers above are handed it.
// Texts are NUL-terminated byte strings in fixed buffers of the stored sizes.
struct DoorSession {
  char user_name[26] = {};
  char first_name[16] = {};
  char city[25] = {};
  char home_phone[14] = {};
  char data_phone[14] = {};
  int16_t times_on = 0;
  char last_call_date[7] = {};  // YYMMDD
  char expiry_date[7] = {};     // YYMMDD
  char last_call_time[6] = {};  // HH:MM
  char security_text[6] = {};
  uint16_t record_number = 0;
  int16_t minutes_allowed = 0;
  int16_t time_adjust = 0;
  int16_t time_banked = 0;
  int16_t time_limit = 0;
  int16_t used_adjust = 0;
  uint8_t page_length = 23;
  uint16_t error_correcting = 0;
  uint16_t local_display = 1;
  uint16_t printer_on = 0;
  uint16_t page_bell = 0;
  uint16_t caller_alarm = 0;
  uint16_t ansi = 0;
  uint16_t color = 0;
  char main_dir[82] = {};
  char gen_dir[82] = {};
  char uploads[6] = {};
  char downloads[6] = {};
  char daily_k[6] = {};
  char upload_k[11] = {};
  char download_k[11] = {};
  char baud_text[6] = {};
  char dte_text[6] = {};
  uint16_t port = 0;  // 0 = local, 1-4
  char port_text[2] = {};
  char node[3] = {};
  char call_time[6] = {};
  char event_time[6] = {};
  uint16_t event_active = 0;
  uint16_t event_slide = 0;
  char now_time[9] = {};    // HH:MM:SS
  char today[9] = {};       // MM/DD/YY
  char start_time[9] = {};  // HH:MM:SS
  DropKind drop_kind = DropKind::kNone;
  uint16_t local_mode = 0;
  SharedFlag<uint16_t> remote_off = 0;
  SharedFlag<uint16_t> ending = 0;
  SharedFlag<uint8_t> exit_reason = 0;  // 0 normal, 1 carrier, 2 inactivity, 3 sysop, 4 time
  uint16_t hangup_requested = 0;
  int exit_color = 7;
  uint16_t ext_key = 0;
};

// This layer's own way to the session; the layers above never call it.
DoorSession& session();

// What the I/O layer keeps for the whole run and start-up hands down: the
// caller's session and the sysop's screen. Start-up takes them once here
// (so do the exit paths of the top); every other step is handed them.
struct DoorRecords {
  DoorSession& session;
  host::Screen& screen;
};
DoorRecords door_records();

// Exit reasons (DoorSession::exit_reason).
constexpr uint8_t kExitNormal = 0;
constexpr uint8_t kExitCarrierLost = 1;
constexpr uint8_t kExitInactivity = 2;
constexpr uint8_t kExitSysop = 3;
constexpr uint8_t kExitTimeUp = 4;

// --- Output and colour -----------------------------------------------------
void door_print(const char* text);
void door_print_ansi(const char* text);
void door_putc(char c);
// Each byte of bytes as door_putc (NULs included), with the sysop's screen
// brought up to date once at the end instead of after every byte.
void door_put_bytes(std::string_view bytes);
void door_print_local(const char* text);
// Each text as door_print; the list ends at the first nullptr.
void door_print_list(const char* first, ...);
void door_newline();
void door_set_color(int n);
void door_goto_xy(int row, int col);
void door_clear_screen();
void door_clear_eol();
void door_backspace(int count);
void door_prompt(const char* question, const char* hint);
// Formats into an 82-byte buffer and prints it with door_print.
void door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint8_t local_attr();
// The ANSI string of colour n (0-17); colour 7's for any other number.
const char* color_string(int n);

// --- Input -------------------------------------------------------------------
// input_line: the upper-cased answer of the last door_get_line (128 bytes);
// once door_next_token has begun on it, its first byte is the words-left
// flag (1, or 0 when no word is left). token: the word most recently taken
// from it (128 bytes).
char* input_line();
char* token();
uint16_t door_inkey();
uint16_t door_local_key();
uint16_t door_remote_key();
void door_input(char* buffer, int max_length);
void door_get_line();
int door_next_token();
void door_ask_yes_no(const char* question, int default_yes);
void door_press_enter();
int door_abort_check();
int door_show_file(const char* path);
// 0 no key, 1 local keyboard, 2 caller: where the last door_inkey key came from.
int door_key_source();
// The last input ended on a local extended key that was no sysop key.
bool door_unhandled_ext_key();

// --- Drop file and lifecycle -----------------------------------------------
// What door_open came to. The numbers are the codes the door shows
// ("[Code n]").
enum class OpenResult {
  kOpened = 0,
  kCannotOpen = 1,   // the drop file cannot be opened
  kUnusable = 2,     // the drop file holds nothing usable (door_open_error
                     // says why where more than the code can tell)
  kUnknownKind = 3,  // no drop file kind by that name
  kBadPortSpec = 7,  // a malformed PORT:base:irq
  kNoFossil = 8,     // PORT:F:n asks for a FOSSIL driver
  kNoLine = 9,       // the caller's line cannot be opened, door_open_error says
                     // why; only the first open of a run fails so, a later one
                     // finds the carrier lost
};
OpenResult door_open(const char* drop_path, const char* port_spec1 = nullptr, const char* port_spec2 = nullptr);
void door_close();
bool door_is_open();
// The device or descriptor the caller's line was opened on ("stdio",
// "fd:5", "/dev/ttyS0"); empty in local mode.
std::string door_line_name();
// Why the last door_open failed, where the code alone does not tell; empty
// otherwise.
const std::string& door_open_error();
// The door's standard error was the caller's line at the last door_open
// (a front end that gave the caller all three standard descriptors).
bool door_stderr_on_line();
// The message door_close shows for exit reason 0 (start-up and run_program
// replace it).
void door_set_normal_exit_message(const std::string& text);
const std::string& door_normal_exit_message();
// The message door_close shows for an exit reason.
const char* door_exit_message(int exit_reason);

// --- Time ---------------------------------------------------------------------
int door_time_used();
int door_time_left();
void door_check_time();
void door_adjust_time(int minutes);
void door_set_key_timeout(int warn_minutes, int timeout_minutes);
void door_sleep(int seconds);
// Refreshes now_time and today from the host clock.
void door_update_clock();

// --- Line control -------------------------------------------------------------
void door_purge_input();
// Waits until nothing has come from the line for quiet_ms (limit_ms at
// most), then drops what came: the tail a protocol program left behind,
// without losing a key typed once the line has gone quiet.
void door_settle_input(int quiet_ms, int limit_ms);
void door_purge_output();
int door_output_pending();
void door_send_modem(const char* text);
void door_hangup();
// The caller's terminal shows the door's characters from 80h up in code
// page 437 or in UTF-8, or as its telnet terminal type says.
void door_set_caller_charset(host::Charset c);
// Whether text goes to the caller as UTF-8 now.
bool door_caller_utf8();
// Gives the caller's client up to ms to report its terminal type, when the
// line asked for it.
void door_wait_terminal_type(int ms);

}  // namespace doorio
