// Member names: flat, relative, never leaving the target directory.
#include "tools/pelzip/member_name.h"

#include <cctype>

namespace pelzip {

bool extract_name(std::string_view stored, std::string* name, std::string* reason) {
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  if (stored.empty()) {
    *reason = "empty name";
    return false;
  }
  if (is_sep(stored[0])) {
    *reason = "absolute name";
    return false;
  }
  if (stored.size() >= 2 && stored[1] == ':' && std::isalpha(static_cast<unsigned char>(stored[0]))) {
    *reason = "name with a drive letter";
    return false;
  }
  std::string_view last;
  size_t start = 0;
  // The test is <= so that a trailing separator yields one more, empty element: for DIR/ the last
  // pass starts at 4, the size, and the name is refused as having no file name.
  while (start <= stored.size()) {
    size_t end = start;
    while (end < stored.size() && !is_sep(stored[end])) ++end;
    std::string_view element = stored.substr(start, end - start);
    if (element == "..") {
      *reason = "name leading out of the directory";
      return false;
    }
    last = element;
    start = end + 1;
  }
  if (last.empty() || last == ".") {
    *reason = "no file name";
    return false;
  }
  *name = std::string(last);
  return true;
}

// Cuts after the last separator of either kind; without one the path is returned whole.
std::string base_name(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace pelzip
