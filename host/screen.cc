/*
 * Turns bytes and cursor moves into changes to a grid of cells. Text passes one byte at a time
 * through screen_put_char, which stores glyphs and hands line feeds and wraps to line_feed; at the
 * window's bottom that scrolls by copying rows up and blanking the rest with screen_fill. Changes
 * raise the dirty flag, which nothing here lowers.
 */
#include "host/screen.h"

#include <algorithm>

#include "host/console.h"

namespace host {

Screen& screen() {
  static Screen s;
  return s;
}

void screen_fill(Screen& s, int r0, int c0, int r1, int c1, uint8_t attr) {
  // Clipping may leave an empty range, in which case no cell is touched.
  r0 = std::max(r0, 0);
  r1 = std::min(r1, kScreenRows - 1);
  c0 = std::max(c0, 0);
  c1 = std::min(c1, kScreenCols - 1);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) s.cells[r][c] = Cell{' ', attr};
  }
  s.dirty = true;
}

void screen_scroll_window(Screen& s, int lines) {
  int bottom = std::clamp(s.window_bottom, 0, kScreenRows - 1);
  if (lines <= 0) return;
  int height = bottom + 1;
  if (lines >= height) {
    screen_fill(s, 0, 0, bottom, kScreenCols - 1, 7);
    return;
  }
  // Copying from the top down reads each row before it is overwritten. With bottom 22 and one
  // line, rows 1-22 move to 0-21 and row 22 is blanked.
  for (int r = 0; r + lines <= bottom; ++r) {
    std::copy(std::begin(s.cells[r + lines]), std::end(s.cells[r + lines]), std::begin(s.cells[r]));
  }
  screen_fill(s, height - lines, 0, bottom, kScreenCols - 1, 7);
}

void screen_clear_window(Screen& s) {
  screen_fill(s, 0, 0, s.window_bottom, kScreenCols - 1, 7);
  s.row = 0;
  s.col = 0;
}

namespace {

void line_feed(Screen& s) {
  if (s.row >= s.window_bottom) {
    screen_scroll_window(s, 1);
  } else {
    ++s.row;
  }
}

}  // namespace

void screen_put_char(Screen& s, uint8_t c) {
  s.dirty = true;
  switch (c) {
    case 0x07:
      console_bell();
      return;
    case 0x08:
      if (s.col > 0) --s.col;
      return;
    case 0x0D:
      s.col = 0;
      return;
    case 0x0A:
      line_feed(s);
      return;
    default:
      break;
  }
  // The cursor fields are public and may hold any value, so they are bounded before indexing.
  s.row = std::clamp(s.row, 0, kScreenRows - 1);
  s.col = std::clamp(s.col, 0, kScreenCols - 1);
  s.cells[s.row][s.col] = Cell{c, s.attr};
  if (++s.col < kScreenCols) return;
  s.col = 0;
  // Filling the last row returns to its own start.
  if (s.status_area) {
    s.row = kScreenRows - 1;
  } else {
    line_feed(s);
  }
}

void screen_put_text(Screen& s, std::string_view text) {
  for (char c : text) screen_put_char(s, static_cast<uint8_t>(c));
}

void screen_set_cursor(Screen& s, int row, int col) {
  row = std::clamp(row, 0, kScreenRows - 1);
  col = std::clamp(col, 0, kScreenCols - 1);
  if (row > s.window_bottom) {
    // The requested row is remembered, not the clamped one: with window_bottom 22, row 24 twice
    // scrolls once, but 24 then 23 scrolls twice. Moves inside the window leave this memory alone.
    if (row != s.last_clamped_row) {
      screen_scroll_window(s, 1);
      s.last_clamped_row = row;
    }
    row = s.window_bottom;
  }
  s.row = row;
  s.col = col;
  s.dirty = true;
}

void screen_write_at(Screen& s, int row, int col, std::string_view text, uint8_t attr) {
  if (row < 0 || row >= kScreenRows) return;
  for (char c : text) {
    if (col >= kScreenCols) break;
    // Characters left of column 0 are skipped but still counted, so "abcd" at column -2 shows
    // "cd".
    if (col >= 0) s.cells[row][col] = Cell{static_cast<uint8_t>(c), attr};
    ++col;
  }
  s.dirty = true;
}

std::string screen_row_text(const Screen& s, int row) {
  std::string out;
  if (row < 0 || row >= kScreenRows) return out;
  for (const Cell& c : s.cells[row]) out += static_cast<char>(c.ch);
  return out;
}

}  // namespace host
