// GENERIC.SYS: three lines, the sysop, the port and the minutes; no rate.
#include <string>

#include "doorio/drop_file.h"

namespace doorio {

void read_generic_sys(const DropLines& lines, DoorSession& s) {
  read_port_line(lines.line(2), s);  // "COMn:"
  // Without a rate line a remote call has no rate text.
  copy_field(s.baud_text, 5, s.port == 0 ? "Local" : "");
  s.minutes_allowed = drop_number(lines.line(3));
}

}  // namespace doorio
