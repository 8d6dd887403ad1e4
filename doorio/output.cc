// Output to both destinations: the caller's terminal through the line
// driver and the sysop's screen through the local writer. The session flags
// decide what reaches each side and which ANSI sequences the caller gets.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "doorio/doorio.h"
#include "doorio/local_screen.h"
#include "doorio/serial.h"

namespace doorio {
namespace {

constexpr int kColorCount = 18;
// Indexed by the number given to door_set_color: 0 resets, 1 to 7 are plain, 8 to 15 bold, 16 and
// 17 black and red on white.
constexpr const char* kColorTable[kColorCount] = {
    "\033[0m",    "\033[34;40m", "\033[0;32m", "\033[0;36m", "\033[0;31m",    "\033[0;35m",
    "\033[0;33m", "\033[0;37m",  "\033[1;30m", "\033[1;34m", "\033[1;32m",    "\033[1;36m",
    "\033[1;31m", "\033[1;35m",  "\033[1;33m", "\033[1;37m", "\033[0;30;47m", "\033[0;31;47m",
};

bool local_on() { return session().local_display == 1; }

// door_putc and door_put_bytes do not pass through here, so remote_off does not stop them.
void send_remote(const char* text) {
  if (session().remote_off == 0) serial_send_string(text);
}

}  // namespace

const char* color_string(int n) {
  if (n < 0 || n >= kColorCount) n = 7;
  return kColorTable[n];
}

// The local writer does not interpret escape sequences; text that holds them belongs in
// door_print_ansi.
void door_print(const char* text) {
  if (!text) return;
  if (local_on()) local_write(text);
  send_remote(text);
}

void door_print_ansi(const char* text) {
  if (!text) return;
  if (local_on()) local_console_write(text);
  send_remote(text);
}

void door_putc(char c) {
  if (local_on()) {
    local_write_byte(static_cast<uint8_t>(c));
    local_refresh();
  }
  serial_send_char(static_cast<uint8_t>(c));
}

// The length comes with the view, so NUL bytes pass through, and the screen is refreshed once for
// the whole run.
void door_put_bytes(std::string_view bytes) {
  if (local_on()) {
    for (char c : bytes) local_write_byte(static_cast<uint8_t>(c));
    local_refresh();
  }
  serial_send_chars(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void door_print_local(const char* text) {
  if (text && local_on()) local_write(text);
}

// The list must end with a null pointer, because nothing else stops the reading of arguments.
void door_print_list(const char* first, ...) {
  if (!first) return;
  door_print(first);
  va_list ap;
  va_start(ap, first);
  while (const char* text = va_arg(ap, const char*)) door_print(text);
  va_end(ap);
}

void door_newline() { door_print("\r\n"); }

void door_set_color(int n) {
  DoorSession& s = session();
  if (!(s.color & 1) || n < 0 || n > 17) n = 7;
  // Set by hand because local_console_write copies the console's attribute only after a glyph, and
  // a colour sequence has none.
  set_local_attr(static_cast<uint8_t>(n));
  if (s.color) {
    door_print_ansi(kColorTable[n]);
  } else {
    // Colour off: the sysop's screen still changes colour, the caller gets nothing.
    local_console_write(kColorTable[n]);
  }
}

void door_goto_xy(int row, int col) {
  if (!session().ansi || row < 1 || row > 25 || col < 1 || col > 80) return;
  char seq[16];
  std::snprintf(seq, sizeof seq, "\033[%d;%dH", row, col);
  door_print_ansi(seq);
}

void door_clear_screen() {
  DoorSession& s = session();
  if (s.ending) return;
  if (s.ansi) {
    // ESC[2J alone leaves the cursor where it was on today's terminals; DOS
    // terminals home it anyway.
    door_print_ansi("\033[2J\033[H");
    return;
  }
  send_remote("\f");
  local_console_write("\033[2J");
}

void door_clear_eol() {
  if (session().ansi) door_print_ansi("\033[K");
}

void door_backspace(int count) {
  for (int i = 0; i < count; ++i) door_print("\b \b");
}

// The saved attribute is reused as a colour number, so one above 17 comes back as 7.
void door_prompt(const char* question, const char* hint) {
  int restore = local_attr();
  door_set_color(14);
  door_print(question);
  door_set_color(10);
  door_print(hint);
  door_set_color(restore);
}

void door_printf(const char* format, ...) {
  // The door's formatted messages fit one screen line; longer results are cut.
  char buffer[82];
  va_list ap;
  va_start(ap, format);
  // Cuts at 81 characters, which leaves room for the closing NUL.
  std::vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  door_print(buffer);
}

}  // namespace doorio
