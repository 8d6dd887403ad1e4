// The local character writer and the console path onto the sysop's
// in-memory screen. Glyphs go into the cell at the cursor in local_attr and
// the cursor is advanced by hand; controls go to teletype output, which
// keeps the caller window and scrolls only it.
#include <cstdint>

#include "doorio/doorio.h"
#include "doorio/layer_state.h"
#include "doorio/local_screen.h"
#include "host/console.h"
#include "host/screen.h"

namespace doorio {
namespace {

LocalWriter& writer() { return layer().local; }

host::AnsiInterpreter& ansi() { return writer().ansi; }

bool is_glyph(uint8_t c) {
  int& esc_state = writer().esc_state;
  switch (esc_state) {
    case 0:
      if (c == 0x1B) {
        esc_state = 1;
        return false;
      }
      return c >= 0x20;
    case 1:
      esc_state = c == '[' ? 2 : 0;
      return false;
    default:
      if (c >= 0x40 && c <= 0x7E) esc_state = 0;
      return false;
  }
}

}  // namespace

uint8_t local_attr() { return writer().attr; }
void set_local_attr(uint8_t attr) { writer().attr = attr; }

bool status_area_active() { return writer().status_area; }
void set_status_area(bool on) { writer().status_area = on; }

void local_write_byte(uint8_t c) {
  const LocalWriter& w = writer();
  host::Screen& s = host::screen();
  if (c < 0x20) {
    host::screen_put_char(s, c);
    return;
  }
  if (s.row < 0 || s.row >= host::kScreenRows) s.row = s.window_bottom;
  if (s.col < 0 || s.col >= host::kScreenCols) s.col = host::kScreenCols - 1;
  s.cells[s.row][s.col] = host::Cell{c, w.attr};
  s.dirty = true;
  if (s.col + 1 <= host::kScreenCols - 1) {
    ++s.col;
  } else if (w.status_area) {
    // The status area never scrolls: wrap onto the last row.
    s.row = host::kScreenRows - 1;
    s.col = 0;
  } else {
    host::screen_put_char(s, '\r');
    host::screen_put_char(s, '\n');
  }
}

void local_write(const char* text) {
  if (!text) return;
  for (const char* p = text; *p; ++p) local_write_byte(static_cast<uint8_t>(*p));
  local_refresh();
}

void local_console_write(const char* text) {
  if (!text || !*text) return;
  host::Screen& s = host::screen();
  bool glyph = false;
  for (const char* p = text; *p; ++p) {
    auto c = static_cast<uint8_t>(*p);
    if (is_glyph(c)) glyph = true;
    ansi().feed(c);
  }
  // Characters written by the console driver carry its attribute, and the
  // layer's local attribute follows them.
  if (glyph) writer().attr = s.attr;
  local_refresh();
}

void local_refresh() { host::console_refresh(host::screen()); }

void local_screen_reset() {
  LocalWriter& w = writer();
  w.attr = 7;
  w.status_area = false;
  w.esc_state = 0;
  ansi().reset();
  status_reset();
}

}  // namespace doorio
