// Word picking for short conference names.
#include "areatag/short_name.h"

#include <climits>
#include <vector>

namespace areatag {
namespace {

bool is_leading_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Words separated by runs of blanks.
std::vector<std::string_view> blank_run_words(std::string_view name) {
  // The views point into the caller's name and are valid only as long as it is.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && name[i] == ' ') ++i;
    size_t start = i;
    while (i < name.size() && name[i] != ' ') ++i;
    // Trailing blanks leave start equal to i at the end, so no empty word is added.
    if (i > start) words.push_back(name.substr(start, i - start));
  }
  return words;
}

std::string one_word(std::string_view name, long w) {
  std::vector<std::string_view> words = blank_run_words(name);
  if (words.empty()) return {};
  // A w of 0 would pass the size test below and wrap to a huge index.
  if (w < 1) w = 1;
  size_t index = static_cast<size_t>(w) <= words.size() ? static_cast<size_t>(w) - 1 : words.size() - 1;
  return std::string(words[index]);
}

}  // namespace

int parse_word_number(const char* text) {
  const char* p = text;
  while (is_leading_blank(*p)) ++p;
  bool negative = false;
  // Only one sign is consumed, so "+-3" stops at the second and gives 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Capping after each digit keeps the next multiplication far inside long long, and the negated
    // result never goes below -INT_MAX.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

std::string conference_name(const uint8_t record[kConferenceRecordSize]) {
  size_t length = record[kNameLengthOffset];
  if (length > static_cast<size_t>(kNameSize)) length = kNameSize;
  std::string name(reinterpret_cast<const char*>(record + kNameOffset), length);
  size_t nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  return name;
}

std::string short_name(std::string_view name, int n) {
  // |n| without overflow for the most negative int.
  long w = n < 0 ? -static_cast<long>(n) : n;
  if (n < 0) return one_word(name, w);

  std::string joined;
  if (w <= 1) {
    joined = name;
  } else {
    // Word w starts after the (w-1)-th single blank.
    size_t start = 0;
    long blanks = 0;
    // Stops just past the last blank needed: for "Local  Sysop Chat" and n 3, both blanks are
    // passed and start is 7, the "S" of "Sysop".
    for (; start < name.size() && blanks < w - 1; ++start) {
      if (name[start] == ' ') ++blanks;
    }
    // "Local Sysop" with n 3 has one blank where two are needed, so the last word is returned.
    if (blanks < w - 1) return one_word(name, w);
    joined = name.substr(start);
  }
  for (char& c : joined) {
    if (c == ' ') c = '_';
  }
  return joined;
}

}  // namespace areatag
