#include "host/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "host/ascii_case.h"

namespace host {
namespace {

bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A name of up to this many letters (and no byte outside ASCII) is looked
// for by trying each of its case forms: cheaper than reading a directory
// of hundreds of entries, which the file system reads whole every time.
constexpr size_t kMaxProbedLetters = 4;

// The one entry of dir (empty or ending in "/") that equals name without
// regard to case; empty when there is none or more than one.
std::string unique_match(const std::string& dir, std::string_view name) {
  size_t letters[kMaxProbedLetters];
  size_t letter_count = 0;
  bool probe = true;
  for (size_t i = 0; i < name.size() && probe; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80) {
      probe = false;
    } else if (is_ascii_letter(c)) {
      if (letter_count == kMaxProbedLetters)
        probe = false;
      else
        letters[letter_count++] = dir.size() + i;
    }
  }
  if (probe) {
    std::string candidate = dir + std::string(name);
    std::string found;
    for (unsigned form = 0; form < (1u << letter_count); ++form) {
      for (size_t j = 0; j < letter_count; ++j) {
        const auto c = static_cast<unsigned char>(candidate[letters[j]]);
        candidate[letters[j]] = static_cast<char>((form >> j) & 1 ? (c & ~0x20) : (c | 0x20));
      }
      if (!exists(candidate)) continue;
      if (!found.empty()) return {};
      found = candidate.substr(dir.size());
    }
    return found;
  }
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string found;
  int count = 0;
  while (dirent* e = ::readdir(d)) {
    if (equal_ignoring_case(e->d_name, name)) {
      found = e->d_name;
      ++count;
    }
  }
  ::closedir(d);
  return count == 1 ? found : std::string();
}

// Looks each element up without regard to case where it is missing as
// written. Elements after the first one that cannot be found stay as written.
std::string find_ignoring_case(const std::string& path) {
  if (path.empty() || exists(path)) return path;
  // Usually only the last element is missing (a file about to be made):
  // when its directory exists as written, list that directory once.
  size_t last = path.rfind('/');
  std::string_view name = std::string_view(path).substr(last == std::string::npos ? 0 : last + 1);
  if (!name.empty() && name != "." && name != "..") {
    std::string dir = last == std::string::npos ? std::string() : path.substr(0, last + 1);
    if (dir.empty() || exists(dir)) {
      std::string match = unique_match(dir, name);
      return match.empty() ? path : dir + match;
    }
  }
  std::string out;
  size_t pos = 0;
  if (path[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool searching = true;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    std::string_view elem =
        std::string_view(path).substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (searching && !elem.empty() && elem != "." && elem != "..") {
      std::string candidate = out + std::string(elem);
      if (!exists(candidate)) {
        std::string match = unique_match(out, elem);
        if (!match.empty()) {
          out += match;
        } else {
          searching = false;
          out += std::string(elem);
        }
      } else {
        out += std::string(elem);
      }
    } else {
      out += std::string(elem);
    }
    if (slash == std::string::npos) break;
    out += '/';
    pos = slash + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> resolve_path(std::string_view path) {
  std::string p;
  size_t rest = 0;
  char drive = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    rest = 2;
  } else if (!path.empty() && path[0] == '\\') {
    drive = 'C';
  }
  if (drive != 0) {
    std::string var = std::string("PELORIN_DRIVE_") + drive;
    const char* root = std::getenv(var.c_str());
    if (root == nullptr || *root == '\0') return std::nullopt;
    p = root;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p != "/") p += '/';
    std::string_view tail = path.substr(rest);
    while (!tail.empty() && (tail[0] == '\\' || tail[0] == '/')) tail.remove_prefix(1);
    p += tail;
  } else {
    p = path;
  }
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return find_ignoring_case(p);
}

std::string resolve_or_missing(std::string_view path) {
  if (auto p = resolve_path(path)) return *p;
  // Below a character device nothing can exist or be created.
  std::string missing = "/dev/null/unmapped-drive/";
  for (char c : path) missing += (c == '\\' || c == ':') ? '/' : c;
  return missing;
}

std::string join_path(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/' && out.back() != '\\') out += '/';
  out += name;
  return out;
}

}  // namespace host
