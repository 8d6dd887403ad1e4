#include "door/command_line.h"

#include <cctype>

namespace door {
namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool parse_command_line(int count, const char* const* args, CommandLine* out) {
  *out = CommandLine{};
  if (count < 1 || !args[0]) return false;
  out->drop_path = args[0];
  if (count >= 2) {
    // The name arrives upper-cased, as on DOS; the host finds it whatever
    // its case on disk.
    std::string second = upper(args[1]);
    if (second.find(".CNF") != std::string::npos) {
      out->config_path = second;
      out->multi_node = true;
    }
  }
  std::string last = upper(args[count - 1]);
  out->event_mode = last.compare(0, 5, "EVENT") == 0;
  return true;
}

int netlist_conference(const char* line) {
  // atoi-style: leading blanks, an optional sign, digits; but bounded, so a
  // long row of digits cannot overflow.
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > 255) return 0;
  }
  if (negative || value < 1) return 0;
  return static_cast<int>(value);
}

}  // namespace door
