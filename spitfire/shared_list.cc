// Work copies of list files that other nodes share.
#include "host/fs.h"
#include "services/run_program.h"
#include "spitfire/spitfire_files.h"

namespace spitfire {

namespace {

// The part after the last slash, backslash or colon: C:LIST.DAT gives LIST.DAT.
std::string last_element(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string shared_list_path(const std::string& path, const std::string& copy_dir) {
  if (copy_dir.empty()) return path;
  // Joined without a separator, so copy_dir must end in one.
  std::string copy = copy_dir + last_element(path);
  // The list already lies in copy_dir; returning path itself also keeps drop_shared_list_copy from
  // deleting the original.
  if (copy == path) return path;
  if (!services::copy_file(path, copy, true, true).ok()) return path;
  return copy;
}

void drop_shared_list_copy(const std::string& original, const std::string& used) {
  if (used != original) host::remove_file(used);
}

}  // namespace spitfire
