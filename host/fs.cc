/*
 * Thin wrappers over the system's directory and metadata calls. Paths go through
 * resolve_or_missing before the system sees them, so callers can pass the same spellings
 * throughout. Failures come back as false, nullopt or an empty result instead of an exception or
 * an error number.
 */
#include "host/fs.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/path.h"

namespace host {
namespace {

// Follows symbolic links: a link is judged by its target, and a dangling one counts as missing.
bool stat_of(std::string_view path, struct stat* st) {
  std::string p = resolve_or_missing(path);
  return ::stat(p.c_str(), st) == 0;
}

}  // namespace

bool file_exists(std::string_view path) {
  struct stat st;
  return stat_of(path, &st);
}

bool is_directory(std::string_view path) {
  struct stat st;
  return stat_of(path, &st) && S_ISDIR(st.st_mode);
}

// Creating an entry takes search permission on the directory as well as write permission, so both
// are asked for.
bool is_writable_directory(std::string_view path) {
  return is_directory(path) && ::access(resolve_or_missing(path).c_str(), W_OK | X_OK) == 0;
}

bool make_directory(std::string_view path) { return ::mkdir(resolve_or_missing(path).c_str(), 0777) == 0; }

bool remove_directory(std::string_view path) { return ::rmdir(resolve_or_missing(path).c_str()) == 0; }

bool remove_file(std::string_view path) { return ::unlink(resolve_or_missing(path).c_str()) == 0; }

// A path that doesn't exist is no error to remove_all, so this returns true for it.
bool remove_tree(std::string_view path) {
  std::error_code ec;
  std::filesystem::remove_all(resolve_or_missing(path), ec);
  return !ec;
}

// An existing file at the new name is replaced in one step; a rename across file systems fails.
bool rename_file(std::string_view from, std::string_view to) {
  std::string a = resolve_or_missing(from);
  std::string b = resolve_or_missing(to);
  return ::rename(a.c_str(), b.c_str()) == 0;
}

std::optional<int64_t> file_size(std::string_view path) {
  struct stat st;
  if (!stat_of(path, &st)) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

std::optional<time_t> file_mtime(std::string_view path) {
  struct stat st;
  if (!stat_of(path, &st)) return std::nullopt;
  return st.st_mtime;
}

std::vector<DirEntry> list_directory(std::string_view dir) {
  std::vector<DirEntry> out;
  std::string d = resolve_or_missing(dir);
  // An empty path means the current directory, and d.back() below needs at least one character.
  if (d.empty()) d = ".";
  DIR* h = ::opendir(d.c_str());
  if (h == nullptr) return out;
  while (dirent* e = ::readdir(h)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    DirEntry entry;
    entry.name = e->d_name;
    struct stat st;
    std::string full = d + (d.back() == '/' ? "" : "/") + entry.name;
    // When this fails, as for a dangling link, the entry is still listed, with both flags false
    // and size and time 0.
    if (::stat(full.c_str(), &st) == 0) {
      entry.regular = S_ISREG(st.st_mode);
      entry.directory = S_ISDIR(st.st_mode);
      entry.size = st.st_size;
      entry.mtime = st.st_mtime;
    }
    out.push_back(std::move(entry));
  }
  ::closedir(h);
  // Sorts by byte value, so "B" comes before "a".
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string current_directory() {
  std::string buf(4096, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    // Only a too small buffer is worth another try. Doubling from 4096, the last attempt is made
    // with 2 MiB.
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

std::string error_text(int err) {
  char buf[256];
  // The GNU strerror_r returns the text, possibly not in buf.
  return std::string(::strerror_r(err, buf, sizeof buf));
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

}  // namespace host
