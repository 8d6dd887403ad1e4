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
};

// The single screen of the run.
Screen& screen();

// BIOS-teletype style output inside rows 0..window_bottom: CR, LF, BS and
// BEL (speaker) are controls, everything else is a glyph; the window
// scrolls when the cursor passes window_bottom.
void screen_put_char(Screen& s, uint8_t c);
void screen_put_text(Screen& s, std::string_view text);
void screen_clear_window(Screen& s);
void screen_scroll_window(Screen& s, int lines);
void screen_set_cursor(Screen& s, int row, int col);  // clamped to the window
// Writes a character with an attribute at a cell without moving the cursor
// (status lines).
void screen_write_at(Screen& s, int row, int col, std::string_view text, uint8_t attr);
// Text of one row, trailing blanks kept (tests read the cells).
std::string screen_row_text(const Screen& s, int row);

// A small ANSI.SYS-style interpreter writing to a Screen: ESC[ ... m colours
// (30-37, 40-47, 0, 1, 5), H/f cursor position, A B C D moves, J clear,
// K erase to end of line, s/u save and restore the cursor.
class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(Screen& s) : s_(s) {}
  void feed(uint8_t c);
  void feed(std::string_view text) { for (char c : text) feed(static_cast<uint8_t>(c)); }
  void reset() { state_ = 0; params_.clear(); }

 private:
  void run(uint8_t final);
  Screen& s_;
  int state_ = 0;
  std::string params_;
  int saved_row_ = 0, saved_col_ = 0;
};

}  // namespace host
