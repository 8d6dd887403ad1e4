// CALLINFO.BBS: 40 lines; the rate comes as a one-digit code.
#include <string>

#include "doorio/drop_file.h"

namespace doorio {
namespace {

// The rate codes 0-5; any other code leaves no rate text.
const char* rate_for_code(char code) {
  static constexpr const char* kRates[] = {"2400", "300", "1200", "9600", "19200", "Local"};
  if (code < '0' || code > '5') return "";
  return kRates[code - '0'];
}

}  // namespace

void read_callinfo(const DropLines& lines, DoorSession& s) {
  bool local_code = false;
  {
    const std::string& name = lines.line(1);
    copy_field(s.user_name, 25, name);
    const size_t blank = name.find(' ');
    copy_field(s.first_name, 14, std::string_view(name).substr(0, blank == std::string::npos ? name.size() : blank));
  }
  {
    const char code = lines.line(2).empty() ? '\0' : lines.line(2)[0];
    copy_field(s.baud_text, 5, rate_for_code(code));
    local_code = code == '5';
  }
  copy_field(s.city, 24, lines.line(3));
  copy_field(s.security_text, 5, lines.line(4));
  s.minutes_allowed = drop_number(lines.line(5));
  {
    // COLOR or MONO; a missing line gives no colour.
    const std::string& graphics = lines.line(6);
    const unsigned char first = graphics.empty() ? 'M' : static_cast<unsigned char>(graphics[0]);
    s.color = static_cast<uint16_t>(((first - 'M') >> 1) & 1);
    s.ansi = static_cast<uint16_t>(s.ansi | s.color);
  }
  s.record_number = static_cast<uint16_t>(drop_number(lines.line(8)));
  copy_field(s.call_time, 5, lines.line(10));  // replaced by the door's start time
  copy_field(s.daily_k, 5, lines.line(15));
  s.page_length = static_cast<uint8_t>(drop_number(lines.line(23)));
  copy_field(s.uploads, 5, lines.line(25));
  copy_field(s.downloads, 5, lines.line(26));
  if (!lines.line(29).empty() && lines.line(29)[0] == 'L') copy_field(s.baud_text, 5, "Local");
  read_port_line(lines.line(31), s);  // "COMn"
  if (local_code) s.port = 0;         // a local call has no line, whatever line 31 says
  copy_field(s.dte_text, 5, lines.line(33));
  s.error_correcting = yes_no_flag(lines.line(36));
  copy_field(s.node, 2, lines.line(39));
}

}  // namespace doorio
