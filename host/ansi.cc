/*
 * Turns the byte stream of ANSI text into changes on a Screen. feed() takes one byte at a time and
 * keeps its place in state_: 0 for plain text, 1 after an escape, 2 while parameters collect in
 * params_. A final byte hands those to run(), which moves the cursor, clears or recolours.
 * Sequences may therefore be split across calls at any byte.
 */
#include <algorithm>
#include <vector>

#include "host/screen.h"

namespace host {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Applies one code to a PC attribute byte: foreground in bits 0-2, bright in 3, background in 4-6,
// blink in 7. From 07h, the codes 1, 33 and 44 give 0Fh, 0Eh and 1Eh.
uint8_t apply_sgr(uint8_t attr, int p) {
  if (p == 0) return 0x07;
  if (p == 1) return attr | 0x08;
  if (p == 5) return attr | 0x80;
  if (p == 7) {
    uint8_t fg = attr & 0x07, bg = (attr >> 4) & 0x07;
    return static_cast<uint8_t>((attr & 0x88) | (fg << 4) | bg);
  }
  // Hidden text takes the background's colour and must lose the bright bit too, or it would still
  // show: 1Eh becomes 11h.
  if (p == 8) return static_cast<uint8_t>((attr & 0xF0) | ((attr >> 4) & 0x07));
  if (p >= 30 && p <= 37) return static_cast<uint8_t>((attr & 0xF8) | kAnsiToPc[p - 30]);
  if (p >= 40 && p <= 47) return static_cast<uint8_t>((attr & 0x8F) | (kAnsiToPc[p - 40] << 4));
  return attr;
}

}  // namespace

void AnsiInterpreter::feed(uint8_t c) {
  switch (state_) {
    case 0:
      if (c == 0x1B) {
        state_ = 1;
      } else {
        screen_put_char(s_, c);
      }
      return;
    case 1:
      if (c == '[') {
        state_ = 2;
        params_.clear();
        return;
      }
      // Not a sequence: the escape shows as the glyph it is.
      state_ = 0;
      screen_put_char(s_, 0x1B);
      // The state is already 0, so this goes one level deep at most, and a second escape can start
      // a sequence of its own.
      feed(c);
      return;
    default:
      if ((c >= '0' && c <= '9') || c == ';' || c == '?' || c == '=') {
        // Characters past 64 are dropped but still swallowed, so an overlong sequence neither
        // grows the string nor spills onto the screen.
        if (params_.size() < 64) params_ += static_cast<char>(c);
        return;
      }
      state_ = 0;
      if (c >= 0x40 && c <= 0x7E) {
        run(c);
      } else {
        screen_put_char(s_, c);
      }
      return;
  }
}

void AnsiInterpreter::run(uint8_t final) {
  // Mode settings (ESC[=7h, ESC[?7h) change nothing on this screen.
  if (!params_.empty() && (params_[0] == '?' || params_[0] == '=')) return;
  std::vector<int> p;
  // -1 marks a parameter left out, so "5;;7" gives 5, -1, 7.
  int value = -1;
  for (char ch : params_) {
    if (ch == ';') {
      p.push_back(value);
      value = -1;
    } else if (ch >= '0' && ch <= '9') {
      value = std::min((value < 0 ? 0 : value) * 10 + (ch - '0'), 9999);
    }
  }
  // Pushed even when there were no parameters, so p[0] below always exists.
  p.push_back(value);
  auto arg = [&](size_t i, int def) { return i < p.size() && p[i] > 0 ? p[i] : def; };
  Screen& s = s_;
  switch (final) {
    case 'm':
      for (int v : p) s.attr = apply_sgr(s.attr, v < 0 ? 0 : v);
      break;
    case 'H':
    case 'f':
      screen_set_cursor(s, arg(0, 1) - 1, arg(1, 1) - 1);
      break;
    case 'A':
      s.row = std::max(0, s.row - arg(0, 1));
      break;
    case 'B':
      // Stops at the window's bottom; a cursor already below it stays where it is.
      s.row = std::min(std::max(s.row, s.window_bottom), s.row + arg(0, 1));
      break;
    case 'C':
      s.col = std::min(kScreenCols - 1, s.col + arg(0, 1));
      break;
    case 'D':
      s.col = std::max(0, s.col - arg(0, 1));
      break;
    case 'J': {
      int mode = p[0] < 0 ? 0 : p[0];
      if (mode == 2) {
        screen_fill(s, 0, 0, s.window_bottom, kScreenCols - 1, s.attr);
        s.row = 0;
        s.col = 0;
      } else if (mode == 0) {
        screen_fill(s, s.row, s.col, s.row, kScreenCols - 1, s.attr);
        screen_fill(s, s.row + 1, 0, s.window_bottom, kScreenCols - 1, s.attr);
      } else if (mode == 1) {
        screen_fill(s, 0, 0, s.row - 1, kScreenCols - 1, s.attr);
        screen_fill(s, s.row, 0, s.row, s.col, s.attr);
      }
      break;
    }
    case 'K':
      screen_fill(s, s.row, s.col, s.row, kScreenCols - 1, s.attr);
      break;
    case 's':
      saved_row_ = s.row;
      saved_col_ = s.col;
      break;
    case 'u':
      screen_set_cursor(s, saved_row_, saved_col_);
      break;
    default:
      break;
  }
  s.dirty = true;
}

}  // namespace host
