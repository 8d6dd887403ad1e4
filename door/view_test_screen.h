// The local screen as the door's view tests read it.
#pragma once
#include <string>

#include "doorio/doorio.h"
#include "doorio/local_screen.h"
#include "host/screen.h"

namespace door::testing {

inline void clear_screen() {
  doorio::door_records().screen = host::Screen();
  doorio::local_screen_reset();
}

// The caller window's rows down to the last one written, trailing blanks cut.
inline std::string shown() {
  std::string out;
  for (int r = 0; r < host::kScreenRows; ++r) {
    std::string row = host::screen_row_text(doorio::door_records().screen, r);
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  out.erase(out.find_last_not_of('\n') + 1);
  return out + "\n";
}

}  // namespace door::testing
