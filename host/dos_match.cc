#include "host/ascii_case.h"
#include "host/fs.h"

namespace host {
namespace {

// One part (name or extension): '*' matches any run, '?' one character or
// nothing at the end of the part (so "FILE????" matches "FILE").
bool match_part(std::string_view p, std::string_view n) {
  if (p.empty()) return n.empty();
  if (p[0] == '*') {
    for (size_t i = 0; i <= n.size(); ++i) {
      if (match_part(p.substr(1), n.substr(i))) return true;
    }
    return false;
  }
  if (p[0] == '?') {
    if (n.empty()) return match_part(p.substr(1), n);
    return match_part(p.substr(1), n.substr(1));
  }
  return !n.empty() && ascii_upper(p[0]) == ascii_upper(n[0]) && match_part(p.substr(1), n.substr(1));
}

}  // namespace

bool dos_match(std::string_view pattern, std::string_view name) {
  size_t pdot = pattern.rfind('.');
  if (pdot == std::string_view::npos) return match_part(pattern, name);
  size_t ndot = name.rfind('.');
  std::string_view nbase = ndot == std::string_view::npos ? name : name.substr(0, ndot);
  std::string_view next = ndot == std::string_view::npos ? std::string_view() : name.substr(ndot + 1);
  return match_part(pattern.substr(0, pdot), nbase) && match_part(pattern.substr(pdot + 1), next);
}

}  // namespace host
