#include "reply/todoor_ext.h"

#include <array>
#include <cstdint>

#include "host/ascii_case.h"

namespace reply {
namespace {

constexpr int kMaxWords = 4;  // one more than any request has

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits at blanks; the count of words, more than kMaxWords when there
// are too many to hold.
int split_words(std::string_view line, std::array<std::string_view, kMaxWords>& words) {
  int count = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (count == kMaxWords) return count + 1;
    words[count++] = line.substr(start, i - start);
  }
  return count;
}

// Bytes below a blank other than the tab (a NUL, a stray CR) never belong
// in a line of this text file.
bool has_control_bytes(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) < ' ' && c != '\t') return true;
  return false;
}

// A decimal number of digits only, at most max; false otherwise.
bool read_number(std::string_view word, int64_t max, int64_t* value) {
  if (word.empty() || word.size() > 10) return false;
  int64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > max) return false;
  *value = v;
  return true;
}

bool read_conference(std::string_view word, int* conference) {
  int64_t v = 0;
  if (!read_number(word, 255, &v) || v < 1) return false;
  *conference = static_cast<int>(v);
  return true;
}

// Whether the line holds a request; false when it is to be ignored without
// a word. r.kind stays kMalformed for a line that cannot be read.
bool read_line(std::string_view line, ToDoorRequest& r) {
  if (line.size() > kMaxToDoorLine || has_control_bytes(line)) return true;
  std::array<std::string_view, kMaxWords> w;
  const int count = split_words(line, w);
  if (count == 0) return false;
  if (host::equal_ignoring_case(w[0], "AREA")) {
    if (count != 3 || !read_conference(w[1], &r.conference)) return true;
    if (w[2] == "D") {
      r.kind = ToDoorKind::kDrop;
    } else if (w[2] == "a" || w[2] == "p" || w[2] == "g") {
      r.kind = ToDoorKind::kAdd;
      r.scan_mode = w[2] == "a" ? 1 : w[2] == "p" ? 2 : 3;
    } else {
      return false;  // a flag of a later version of the format
    }
    return true;
  }
  if (host::equal_ignoring_case(w[0], "RESET")) {
    if (count < 2 || count > 3 || !read_conference(w[1], &r.conference)) return true;
    if (count == 3) {
      int64_t v = 0;
      if (!read_number(w[2], INT32_MAX, &v)) return true;
      r.has_count = true;
      r.count = static_cast<int32_t>(v);
    }
    r.kind = ToDoorKind::kReset;
    return true;
  }
  for (const char* other : {"ATTACH", "FILE", "REQUEST", "KEYWORD", "FILTER", "TWIT"})
    if (host::equal_ignoring_case(w[0], other)) return false;
  return true;
}

}  // namespace

std::vector<ToDoorRequest> read_todoor(std::string_view file) {
  std::vector<ToDoorRequest> out;
  int number = 0;
  size_t pos = 0;
  while (pos < file.size()) {
    size_t end = file.find('\n', pos);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = file.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    ++number;
    ToDoorRequest r;
    r.line = number;
    if (read_line(line, r)) out.push_back(r);
  }
  return out;
}

}  // namespace reply
