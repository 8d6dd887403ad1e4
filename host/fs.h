// Directories and file metadata.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct DirEntry {
  std::string name;
  bool regular = false;
  bool directory = false;
  int64_t size = 0;
  time_t mtime = 0;
};

// DOS existence test: a file or a directory.
bool file_exists(std::string_view path);
bool is_directory(std::string_view path);
// A directory this process may create files in.
bool is_writable_directory(std::string_view path);
bool make_directory(std::string_view path);
bool remove_directory(std::string_view path);
bool remove_file(std::string_view path);
// Removes a file, or a directory with everything in it; symbolic links are
// removed, never followed. False when anything stayed.
bool remove_tree(std::string_view path);
bool rename_file(std::string_view from, std::string_view to);
std::optional<int64_t> file_size(std::string_view path);
std::optional<time_t> file_mtime(std::string_view path);
// Entries of a directory, sorted by name; "." and ".." left out.
std::vector<DirEntry> list_directory(std::string_view dir);
// DOS "*.*"-style match, ignoring case ("*.*" matches every name).
bool dos_match(std::string_view pattern, std::string_view name);
// The current directory, without a trailing "/"; empty when it cannot be read.
std::string current_directory();
// The standard text of a system error number.
std::string error_text(int err);
// getenv as a string; empty when unset.
std::string env(const char* name);

}  // namespace host
