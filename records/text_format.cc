#include "records/text_format.h"

#include <cstdio>
#include <cstring>

namespace records {
namespace {

constexpr int kFormatBuffer = 82;  // the size door_printf formats into

// Rewrites format so that each integer conversion takes a long. False when
// the format holds anything else than exactly `wanted` such conversions
// (other conversions, '*' widths, too few or too many).
bool normalise(const char* format, int wanted, std::string* out) {
  int conversions = 0;
  out->clear();
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out->push_back(*p++);
      continue;
    }
    if (p[1] == '%') {
      out->append("%%");
      p += 2;
      continue;
    }
    std::string conversion = "%";
    ++p;
    while (*p && std::strchr("-+ 0#", *p)) conversion.push_back(*p++);
    while (*p >= '0' && *p <= '9') conversion.push_back(*p++);
    if (*p == '.') {
      conversion.push_back(*p++);
      while (*p >= '0' && *p <= '9') conversion.push_back(*p++);
    }
    while (*p == 'h' || *p == 'l') ++p;  // any length: the value is passed as a long
    if (!*p || !std::strchr("diuxXo", *p)) return false;
    conversion.push_back('l');
    conversion.push_back(*p++);
    out->append(conversion);
    ++conversions;
  }
  return conversions == wanted;
}

std::string plain_text(const char* format) {
  std::string plain(format);
  if (plain.size() > kFormatBuffer - 1) plain.resize(kFormatBuffer - 1);
  return plain;
}

}  // namespace

bool format_takes_numbers(const char* format, int count) {
  std::string checked;
  return normalise(format, count, &checked);
}

std::string format_with_number(const char* format, long value) {
  std::string checked;
  if (!normalise(format, 1, &checked)) return plain_text(format);
  char buffer[kFormatBuffer];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buffer, sizeof buffer, checked.c_str(), value);
#pragma GCC diagnostic pop
  return buffer;
}

std::string format_with_numbers(const char* format, long first, long second) {
  std::string checked;
  if (!normalise(format, 2, &checked)) return plain_text(format);
  char buffer[kFormatBuffer];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buffer, sizeof buffer, checked.c_str(), first, second);
#pragma GCC diagnostic pop
  return buffer;
}

}  // namespace records
