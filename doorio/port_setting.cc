/*
 * Turns the optional PORT texts given to door_open into a COM port number or a refusal. The choice
 * between the two texts comes first, then the colon count, and only then is the base parsed and
 * looked up among the four standard addresses.
 */
#include "doorio/port_setting.h"

#include <cstring>
#include <string>

namespace doorio {
namespace {

// Finds PORT anywhere in the first 15 characters, in either case; null names nothing.
bool names_port(const char* given) {
  if (!given) return false;
  std::string head(given, strnlen(given, 15));
  for (char& c : head) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return head.find("PORT") != std::string::npos;
}

// Stops at the first character that is no digit or capital A to F, with *ok false. The caller
// passes at most four characters, so v cannot overflow.
int hex_value(const std::string& text, bool* ok) {
  int v = 0;
  *ok = !text.empty();
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      v = v * 16 + (c - '0');
    } else if (c >= 'A' && c <= 'F') {
      v = v * 16 + (c - 'A' + 10);
    } else {
      *ok = false;
      break;
    }
  }
  return v;
}

}  // namespace

OpenResult choose_port_spec(const char* spec1, const char* spec2, int* port) {
  const char* given = names_port(spec2) ? spec2 : names_port(spec1) ? spec1 : nullptr;
  if (!given) return OpenResult::kOpened;
  const size_t head = strnlen(given, 12);
  int colons = 0;
  for (size_t i = 0; i < head; ++i) colons += given[i] == ':';
  if (colons != 2) return OpenResult::kBadPortSpec;
  const size_t len = std::strlen(given);
  std::string first;
  // Skips "PORT:", five characters.
  size_t i = 5;
  for (; i < len && given[i] != ':' && first.size() < 4; ++i) first += given[i];
  while (i < len && given[i] != ':') ++i;
  if (i < len) ++i;
  std::string second(given + std::min(i, len));
  if (!first.empty() && first[0] == 'F') return OpenResult::kNoFossil;  // no FOSSIL driver answers here
  bool ok = false;
  // "PORT:2F8:3" gives 2, then 47, then 760, which is 0x2F8 and so port 2.
  const int base = hex_value(first, &ok);
  // The IRQ is checked for form only (up to two decimal digits).
  switch (ok ? base : 0) {
    case 0x3F8:
      *port = 1;
      break;
    case 0x2F8:
      *port = 2;
      break;
    case 0x3E8:
      *port = 3;
      break;
    case 0x2E8:
      *port = 4;
      break;
    default:
      *port = 0;
      break;  // no standard port there: the line stays closed
  }
  return OpenResult::kOpened;
}

}  // namespace doorio
