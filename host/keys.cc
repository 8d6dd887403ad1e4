/*
 * Translates curses key codes, typed characters and characters typed after Esc into PC key words.
 * The three functions are stateless, and the caller picks one by how the key arrived.
 */
#include "host/keys.h"

#include <curses.h>

#include "host/console.h"

namespace host {

int pc_key_from_curses(int key_code) {
  // The first ten function keys have consecutive scan codes: F5 gives 3Bh + 4 = 3Fh, hence 3F00h.
  // F11 and F12 lie outside that run and need their own lines.
  if (key_code >= KEY_F(1) && key_code <= KEY_F(10)) return (0x3B + (key_code - KEY_F(1))) << 8;
  if (key_code == KEY_F(11)) return 0x8500;
  if (key_code == KEY_F(12)) return 0x8600;
  switch (key_code) {
    case KEY_UP:
      return 0x4800;
    case KEY_DOWN:
      return 0x5000;
    case KEY_LEFT:
      return 0x4B00;
    case KEY_RIGHT:
      return 0x4D00;
    case KEY_HOME:
      return 0x4700;
    case KEY_END:
      return 0x4F00;
    case KEY_PPAGE:
      return 0x4900;
    case KEY_NPAGE:
      return 0x5100;
    case KEY_IC:
      return 0x5200;
    case KEY_DC:
      return 0x5300;
    case KEY_BACKSPACE:
      return 8;
    case KEY_ENTER:
      return 13;
    case KEY_BTAB:
      return 0x0F00;
    default:
      return -1;
  }
}

int pc_key_from_char(char32_t ch) {
  // Must come before the control-code test, which would return 10 for a line feed.
  if (ch == '\n' || ch == '\r') return 13;
  if (ch == 0x7F || ch == 0x08) return 8;
  // Control codes bypass the table because code page 437 also has pictures at those positions.
  if (ch < 0x20) return static_cast<int>(ch);
  return unicode_to_cp437(ch);
}

int pc_alt_key(char32_t ch) {
  // Scan codes of the letter keys, A to Z.
  static constexpr unsigned char kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
  };
  if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
  // H is index 7, whose scan code 23h becomes 2300h.
  if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'] << 8;
  if (ch >= '1' && ch <= '9') return static_cast<int>(0x78 + (ch - '1')) << 8;
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  return -1;
}

}  // namespace host
