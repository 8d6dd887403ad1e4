// The sysop terminal: where the Screen is drawn (code page 437 shown as
// Unicode, PC attributes as colours) and where sysop keys are read as PC
// key words (F5 0x3F00, Alt-H 0x2300, plain keys their ASCII code).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/screen.h"

namespace host {

// Opens PELORIN_CONSOLE when set (a device, or "none"), else the door's
// controlling terminal when the caller's line is not on it. line_in and
// line_out are the caller's line's descriptors (-1 for no line). False when
// there is no sysop terminal: nothing is then drawn or read. On the sysop
// terminal Ctrl-\ is a key, not a quit signal.
bool console_open(int line_in, int line_out);
void console_close();
bool console_available();
// Draws the cells that changed since the last refresh.
void console_refresh(const Screen& s);
// A key word, or -1 when no key is waiting.
int console_read_key();
void console_bell();
// "On the local console" outside an open door: the sysop terminal when it
// is open, else standard error; never the caller's line.
void console_print(std::string_view text);
// Suspends drawing and gives the terminal back (shell, child programs).
void console_suspend();
void console_resume();

// The descriptor child programs get as their output for the sysop
// terminal; -1 when there is none (they then get standard error).
int console_output_fd();
// Its input side, for the sysop shell; -1 when there is none.
int console_input_fd();

// What the sysop sees in the terminal's last row while the terminal is
// smaller than the door's 80x25 screen; never wider than cols.
std::string console_size_notice(int cols, int rows);

// Where the screen's rows go on a sysop terminal of cols x rows.
struct ConsoleView {
  int screen_row[kScreenRows];  // by terminal row: the screen row drawn there, -1 none
  int cursor_row = 0;           // terminal row of the cursor
  int top = 0;                  // first caller row shown
  bool notice = false;          // console_size_notice in the terminal's last row
};
// A terminal of 25 rows or more shows every row. A shorter one shows the
// notice in its last row, the first status row above it and above that the
// caller rows from top, moved just enough to hold cursor_row.
ConsoleView console_view(int cols, int rows, int cursor_row, int top);

// Code page 437 byte to Unicode code point, as the PC screen shows it (the
// control codes as their glyphs, 00h as a blank).
char32_t cp437_to_unicode(uint8_t c);
// The reverse: the code page 437 byte for a code point, -1 when none.
int unicode_to_cp437(char32_t u);

}  // namespace host
