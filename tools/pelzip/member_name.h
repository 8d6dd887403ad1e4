// Which stored member names may become a file in the target directory.
#pragma once
#include <string>
#include <string_view>

namespace pelzip {

// The name a member is extracted under: its last path element (both "/" and
// "\" separate elements, as DOS archivers write them). False with *reason
// set for an absolute name, a drive letter, a ".." element or no usable
// name at all.
bool extract_name(std::string_view stored, std::string* name, std::string* reason);

// The name a file is stored under: its last path element.
std::string base_name(std::string_view path);

}  // namespace pelzip
