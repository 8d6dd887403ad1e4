// Comparing names without regard to case, as DOS does: only the ASCII
// letters fold. Names are code page 437 bytes, and a byte above 7Fh (an
// accented letter among them) is only ever equal to itself, whatever the
// locale says.
#pragma once
#include <string_view>

namespace host {

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The same bytes once the ASCII letters are folded; lengths must match.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

}  // namespace host
