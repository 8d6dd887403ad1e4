/*
 * Expands arguments holding * or ? in their last path element into the regular files they match,
 * keeping the arguments in order. Matches are looked up relative to working_dir but returned with
 * the directory text the argument had; an argument without a match is passed on unchanged.
 */
#include "host/fs.h"
#include "host/path.h"
#include "host/process.h"

namespace host {

std::vector<std::string> expand_wildcards(const std::vector<std::string>& args, const std::string& working_dir) {
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    if (arg.find_first_of("*?") == std::string::npos) {
      out.push_back(arg);
      continue;
    }
    size_t slash = arg.rfind('/');
    std::string dir_part = slash == std::string::npos ? std::string() : arg.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? arg : arg.substr(slash + 1);
    if (dir_part.find_first_of("*?") != std::string::npos || pattern.empty()) {
      out.push_back(arg);  // only the last element may hold wildcards
      continue;
    }
    std::string dir;
    if (!dir_part.empty() && dir_part[0] == '/') {
      dir = dir_part;
    } else if (!working_dir.empty()) {
      dir = join_path(working_dir, dir_part);
    } else {
      dir = dir_part.empty() ? std::string(".") : dir_part;
    }
    // Names starting with a dot match only when the pattern starts with one too, so "*" skips
    // them.
    bool dot_names = pattern[0] == '.';
    size_t before = out.size();
    // list_directory is sorted, so the expansion is too.
    for (const DirEntry& e : list_directory(dir)) {
      if (!e.regular || (e.name[0] == '.' && !dot_names)) continue;
      if (!dos_match(pattern, e.name)) continue;
      std::string name = dir_part;
      name.append(e.name);
      out.push_back(std::move(name));
    }
    if (out.size() == before) out.push_back(arg);
  }
  return out;
}

}  // namespace host
