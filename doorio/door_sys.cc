// DOOR.SYS: 52 lines, or 31 in the short variant.
#include <cstring>
#include <string>
#include <string_view>

#include "doorio/drop_file.h"

namespace doorio {
namespace {

// Clips a line before drop_number converts it: with n = 5, "1234567" is read as 12345. The view
// points into line, which must outlive it.
std::string_view first_chars(const std::string& line, size_t n) {
  return std::string_view(line).substr(0, std::min(n, line.size()));
}

// Port line "COMn:": the digit is the fourth character.
void read_port_line(const std::string& line, DoorSession& s) {
  // A line of three characters or fewer gives 0 instead of an index past its end.
  const unsigned char digit = line.size() > 3 ? static_cast<unsigned char>(line[3]) : 0;
  // "COM1:" gives '1' - '0' = 1; "COM0:" gives 0, which read_door_sys takes as a local call.
  s.port = static_cast<uint16_t>(digit - '0');
  s.port_text[0] = static_cast<char>(digit);
  s.port_text[1] = 0;
}

// The line's text as a field takes it: up to its first NUL.
std::string_view field_text(const std::string& line) { return std::string_view(line).substr(0, line.find('\0')); }

// The lines whose text a cut would turn into another caller's name or
// another directory: longer ones are refused, not cut.
struct WholeField {
  int line;
  const char* what;
  size_t width;
};
// The widths repeat the copy_field limits read_door_sys uses for these lines, so both must change
// together.
constexpr WholeField kWholeFields[] = {
    {10, "caller name", 25},
    {33, "main directory", 81},
    {34, "GEN directory", 81},
};

// Goes by line ends, not lines: unterminated text after the 31st end still leaves the file in the
// short variant.
int last_line(const DropLines& lines) { return lines.line_ends == 31 ? 31 : 52; }

}  // namespace

// Returns the first reason against the file, or an empty string when there is none.
std::string door_sys_refusal(const DropLines& lines) {
  if (lines.lines.empty()) return "DOOR.SYS is empty";
  // An empty name would pass for any caller's.
  if (field_text(lines.line(10)).empty()) return "DOOR.SYS line 10 holds no caller name";
  for (const WholeField& f : kWholeFields) {
    if (f.line > last_line(lines)) continue;
    const std::string_view text = field_text(lines.line(f.line));
    if (text.size() <= f.width) continue;
    return "DOOR.SYS line " + std::to_string(f.line) + " (" + f.what + ") is longer than " + std::to_string(f.width) +
           " characters: " + std::string(text);
  }
  return "";
}

void read_door_sys(const DropLines& lines, DoorSession& s) {
  const int last = last_line(lines);
  // Lines past the variant's end read as empty. The string is static because the lambda returns a
  // reference to it.
  auto line = [&](int n) -> const std::string& {
    static const std::string kEmpty;
    return n <= last ? lines.line(n) : kEmpty;
  };

  read_port_line(line(1), s);
  if (s.port == 0) {
    copy_field(s.baud_text, 5, "Local");
  } else {
    copy_field(s.baud_text, 5, line(2));
  }
  copy_field(s.node, 2, line(4));
  copy_field(s.dte_text, 5, line(5));
  s.used_adjust = 0;
  s.local_display = yes_no_flag(line(6));
  s.printer_on = yes_no_flag(line(7));
  s.page_bell = yes_no_flag(line(8));
  s.caller_alarm = yes_no_flag(line(9));
  copy_field(s.user_name, 25, line(10));
  {
    const std::string& name = line(10);
    size_t blank = name.find(' ');
    copy_field(s.first_name, 14, std::string_view(name).substr(0, blank == std::string::npos ? name.size() : blank));
  }
  copy_field(s.city, 24, line(11));
  copy_field(s.home_phone, 13, line(12));
  copy_field(s.data_phone, 13, line(13));
  copy_field(s.security_text, 5, line(15));
  s.times_on = drop_number(first_chars(line(16), 5));
  mmddyy_to_yymmdd(line(17), s.last_call_date);
  s.minutes_allowed = drop_number(first_chars(line(19), 5));
  {
    const std::string& graphics = line(20);
    // Only GR gives colour (a line too short for a code gives none).
    const unsigned char second = graphics.size() > 1 ? static_cast<unsigned char>(graphics[1]) : 'G';
    // 'R' - 'G' is 11, which is odd, so GR gives 1; NG gives 0 and 7E gives -2, both even.
    s.color = static_cast<uint16_t>((second - 'G') & 1);
    s.ansi = static_cast<uint16_t>(s.ansi | s.color);
  }
  s.page_length = static_cast<uint8_t>(drop_number(first_chars(line(21), 3)));
  mmddyy_to_yymmdd(line(25), s.expiry_date);
  // The cast undoes the signed 16-bit wrap of drop_number: "40000" becomes -25536 there and 40000
  // again here.
  s.record_number = static_cast<uint16_t>(drop_number(line(26)));
  copy_field(s.uploads, 5, line(28));
  copy_field(s.downloads, 5, line(29));
  copy_field(s.daily_k, 5, line(30));
  // The fields below keep what the session held before the call.
  if (last == 31) return;

  copy_field(s.main_dir, 81, line(33));
  copy_field(s.gen_dir, 81, line(34));
  copy_field(s.event_time, 5, line(37));
  s.error_correcting = yes_no_flag(line(38));
  s.ansi = static_cast<uint16_t>(s.ansi | yes_no_flag(line(39)));
  s.time_adjust = drop_number(first_chars(line(42), 5));
  copy_field(s.call_time, 5, line(44));
  copy_field(s.last_call_time, 5, line(45));
  copy_field(s.upload_k, 10, line(48));
  copy_field(s.download_k, 10, line(49));
}

}  // namespace doorio
