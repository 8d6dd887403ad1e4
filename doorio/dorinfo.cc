// DORINFOn.DEF: the node is the digit in the file's name; the caller's
// name comes as first and last name on two lines.
#include <string>

#include "doorio/drop_file.h"

namespace doorio {

void read_dorinfo(const DropLines& lines, char node_digit, DoorSession& s) {
  // The digit and a blank; a name that ends at "DORINFO" leaves no node.
  s.node[0] = node_digit;
  s.node[1] = node_digit ? ' ' : 0;
  s.node[2] = 0;

  read_port_line(lines.line(4), s);  // "COMn"
  copy_field(s.baud_text, 5, s.port == 0 ? std::string_view("Local") : std::string_view(lines.line(5)));
  copy_field(s.first_name, 15, lines.line(7));
  copy_field(s.user_name, 25, lines.line(7) + ' ' + lines.line(8));
  copy_field(s.city, 24, lines.line(9));
  {
    const uint16_t graphics = static_cast<uint16_t>(drop_number(lines.line(10)));
    s.color = static_cast<uint16_t>((graphics >> 1) & 1);
    s.ansi = static_cast<uint16_t>(s.ansi | s.color);
  }
  copy_field(s.security_text, 5, lines.line(11));
  s.minutes_allowed = drop_number(lines.line(12));
}

}  // namespace doorio
