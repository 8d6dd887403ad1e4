// Sysop keys as PC key words: plain keys their ASCII (or code page 437)
// code, extended keys the scan code times 256 (F1 3B00h, Up 4800h, Alt-H
// 2300h). Pure functions so the decoding is testable without a terminal.
#pragma once

namespace host {

// The key word for a terminal-library function-key code (KEY_F(5),
// KEY_UP, ...); -1 for a key the PC keyboard has no word for.
int pc_key_from_curses(int key_code);
// The key word for a typed character (a Unicode code point): Enter 13,
// Backspace and DEL 8, Esc 27, other control codes as they are, printable
// characters their code page 437 code; -1 when code page 437 lacks it.
int pc_key_from_char(char32_t ch);
// The Alt key word for a character typed after Esc (Alt-H 2300h, Alt-X
// 2D00h, Alt-1 7800h); -1 when there is none.
int pc_alt_key(char32_t ch);

}  // namespace host
