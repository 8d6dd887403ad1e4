// Decoding the addressee test and the lines of a CONFIG message: pure
// functions over bytes.
#include <cstring>

#include "reply/control_messages.h"
#include "reply/reply_message.h"

namespace reply {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The field carries no length, so it must have at least as many readable bytes as the prefix, up
// to 10 for "MARKMAIL  ".
bool starts_with(const uint8_t* field, const char* prefix) {
  return std::memcmp(field, prefix, std::strlen(prefix)) == 0;
}

// The numeric argument and where its digits end (atoi rules).
int16_t read_number(std::string_view arg, size_t* end) {
  // Walks over blanks, one sign and digits only to find the end: for " +12 5" it is 4. The value
  // itself comes from field_atoi.
  size_t i = 0;
  while (i < arg.size() && arg[i] == ' ') ++i;
  if (i < arg.size() && (arg[i] == '-' || arg[i] == '+')) ++i;
  while (i < arg.size() && arg[i] >= '0' && arg[i] <= '9') ++i;
  *end = i;
  int32_t v = field_atoi(reinterpret_cast<const uint8_t*>(arg.data()), static_cast<int>(arg.size()));
  // Keeps the low 16 bits, so a converted value of 65537 becomes 1. Callers check the range of the
  // result.
  return static_cast<int16_t>(v);
}

// Only two letters are compared: "OF" and "OFF" both switch off, and "ONLY" counts as ON.
int read_toggle(std::string_view arg) {
  if (starts_with(arg, "ON")) return 1;
  if (starts_with(arg, "OF")) return 0;
  return -1;
}

}  // namespace

bool is_control_addressee(const uint8_t* to) {
  // The two blanks mark the end of the name, so "QMAIL USER" does not match.
  return starts_with(to, "PELORIN  ") || starts_with(to, "QMAIL  ") || starts_with(to, "MARKMAIL  ");
}

ConfigCommand parse_config_line(std::string_view line) {
  ConfigCommand cmd;
  // Skips blanks, digits and punctuation before the command. The cast makes bytes from 0x80 up
  // compare as large values, not negative ones.
  size_t start = 0;
  while (start < line.size() && static_cast<uint8_t>(line[start]) < 'A') ++start;
  if (start == line.size()) return cmd;
  std::string_view s = line.substr(start);
  // The argument follows the first word and one blank after it.
  size_t word_end = 0;
  while (word_end < s.size() && static_cast<uint8_t>(s[word_end]) > ' ') ++word_end;
  // A line that ends with its first word has no argument. The test keeps substr from starting past
  // the end, which would throw.
  std::string_view arg = word_end + 1 <= s.size() ? s.substr(word_end + 1) : std::string_view();

  size_t end = 0;
  if (starts_with(s, "DROP ")) {
    cmd.verb = ConfigVerb::kDrop;
    cmd.number = read_number(arg, &end);
  } else if (starts_with(s, "ADD ")) {
    cmd.verb = ConfigVerb::kAdd;
    cmd.number = read_number(arg, &end);
  } else if (starts_with(s, "RESET")) {
    // RESET is matched without a blank after it, so a bare "RESET" still gives the verb, with
    // number 0 and no value.
    cmd.verb = ConfigVerb::kReset;
    cmd.number = read_number(arg, &end);
    // "RESET 5 -20" gives number 5 and value -20. Without a blank right after the digits,
    // has_value stays false.
    if (end < arg.size() && arg[end] == ' ') {
      cmd.has_value = true;
      std::string_view v = arg.substr(end + 1);
      cmd.value = field_atoi(reinterpret_cast<const uint8_t*>(v.data()), static_cast<int>(v.size()));
    }
  } else if (starts_with(s, "MAXNUMBER ")) {
    cmd.verb = ConfigVerb::kMaxNumber;
    cmd.number = read_number(arg, &end);
  } else if (starts_with(s, "FILES ")) {
    cmd.verb = ConfigVerb::kFiles;
    cmd.toggle = read_toggle(arg);
  } else if (starts_with(s, "BLTS ")) {
    cmd.verb = ConfigVerb::kBlts;
    cmd.toggle = read_toggle(arg);
  }
  return cmd;
}

}  // namespace reply
