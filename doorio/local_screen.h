// The sysop's side of the output: the local character writer and the
// ANSI-interpreting console path onto host::screen(), the local text
// attribute, and the hooks of the status area and the sysop keys.
#pragma once
#include <cstdint>

namespace doorio {

constexpr int kCallerWindowBottom = 22;  // rows 0-22 mirror the caller; 23-24 are status

// The local character writer (BIOS style): controls by teletype, glyphs in
// local_attr with the cursor advanced by hand.
void local_write_byte(uint8_t c);
void local_write(const char* text);
// The console path (ANSI sequences interpreted), one byte at a time.
void local_console_write(const char* text);
// Draws the changed cells on the sysop terminal.
void local_refresh();
void set_local_attr(uint8_t attr);
void local_screen_reset();

// Status area. While set, the writer wraps column 80 onto row 25 instead
// of scrolling.
bool status_area_active();
void set_status_area(bool on);
// Blanks rows 24 and 25 (status attribute).
void status_clear();
// Draws the current status page (1 caller, 2 key help, 3 port status) when
// the local display is on; the cursor and local_attr are kept.
void status_draw();
// Back to page 1 and draws it.
void status_refresh();
int status_page();
void set_status_page(int page);
// Page 1, for a fresh program.
void status_reset();

// A local extended key: true when it was a sysop key and has been handled.
bool sysop_key(uint16_t key_word);
// The sysop keys' actions.
void sysop_toggle_local_display();
void sysop_chat();
void sysop_shell();

}  // namespace doorio
