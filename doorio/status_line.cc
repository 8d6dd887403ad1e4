// The status area of the local screen (rows 24 and 25) and the sysop keys.
// The status pages and the sysop key actions are not built yet: the area
// is kept blank and every extended key goes back to the input.
#include "doorio/doorio.h"
#include "doorio/local_screen.h"
#include "host/screen.h"

namespace doorio {

void status_clear() {
  if (session().local_display != 1) return;
  host::Screen& s = host::screen();
  for (int row = kCallerWindowBottom + 1; row < host::kScreenRows; ++row) {
    for (int col = 0; col < host::kScreenCols; ++col) s.cells[row][col] = host::Cell{' ', 0x70};
  }
  s.dirty = true;
  local_refresh();
}

void status_draw() {}

void status_refresh() { status_draw(); }

bool sysop_key(uint16_t) { return false; }

}  // namespace doorio
