// The sysop's screen: an in-memory 80x25 PC text screen, a character and
// an attribute per cell, the cursor and the bottom row of the caller window
// (rows below it belong to the status area).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
};

struct Screen {
  Cell cells[kScreenRows][kScreenCols];
  int row = 0;  // cursor, 0-based
  int col = 0;
  int window_bottom = kScreenRows - 1;  // last row of the caller window, 0-based
  uint8_t attr = 7;                     // attribute for new characters
  bool dirty = true;
  // Set while the status lines are drawn: a wrap from column 80 goes to
  // row 25, column 1 instead of scrolling, so the status area never scrolls.
  bool status_area = false;
  // Row of the last cursor move that was pulled back into the window.
  int last_clamped_row = 0;
};

// The single screen of the run.
Screen& screen();

// BIOS-teletype style output inside rows 0..window_bottom: CR, LF, BS and
// BEL (speaker) are controls, everything else is a glyph in s.attr; a line
// feed at or below window_bottom scrolls rows 0..window_bottom only, and a
// glyph in column 80 wraps to the next line.
void screen_put_char(Screen& s, uint8_t c);
void screen_put_text(Screen& s, std::string_view text);
// Blanks rows 0..window_bottom in attribute 07h and homes the cursor.
void screen_clear_window(Screen& s);
// Scrolls rows 0..window_bottom up, blank lines in attribute 07h at the bottom.
void screen_scroll_window(Screen& s, int lines);
// Clamped to the screen; a row below window_bottom becomes window_bottom,
// and the window first scrolls up one line unless that row was the last one
// clamped (so a program writing on row 25 writes on the window's last row).
void screen_set_cursor(Screen& s, int row, int col);
// Fills rows r0..r1 (columns c0..c1 of each) with blanks in attr.
void screen_fill(Screen& s, int r0, int c0, int r1, int c1, uint8_t attr);
// Writes a character with an attribute at a cell without moving the cursor
// (status lines).
void screen_write_at(Screen& s, int row, int col, std::string_view text, uint8_t attr);
// Text of one row, trailing blanks kept (tests read the cells).
std::string screen_row_text(const Screen& s, int row);

// A small ANSI.SYS-style interpreter writing to a Screen: ESC[ ... m colours
// (0, 1 intensity, 5 blink, 7 reverse, 8 hidden, 30-37, 40-47), H/f cursor
// position, A B C D moves, J clear (2J clears the window and homes the
// cursor), K erase to end of line, s/u save and restore the cursor. Other
// bytes go to screen_put_char; unknown sequences are dropped.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(Screen& s) : s_(s) {}
  void feed(uint8_t c);
  void feed(std::string_view text) {
    for (char c : text) feed(static_cast<uint8_t>(c));
  }
  void reset() {
    state_ = 0;
    params_.clear();
  }

 private:
  void run(uint8_t final);
  Screen& s_;
  int state_ = 0;
  std::string params_;
  int saved_row_ = 0, saved_col_ = 0;
};

}  // namespace host
