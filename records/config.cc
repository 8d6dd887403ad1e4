/*
 * Turns configuration text into the two tables of a DoorConfig and answers lookups in them. A
 * reading runs in a fixed order: config_defaults fills the tables, each line then goes through
 * apply_line, and finish trims and marks the result once the last line is in. parse_config_text
 * drives the lines itself, while apply_config_line and finish_config let a caller do so.
 * cut_settings is a separate dry run over the same keyword lists that changes no DoorConfig.
 */
#include "records/config.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/text_line.h"

namespace records {
namespace {

// The keyword lists as stored: 8-character fields, blank padded.
constexpr char kFirstList[] = "BBSNAME BBSCITY BBSPHONESYSOPNOMPRIORITYBBSID   WELCOME NEWS    GOODBYE ";
// Three fields per format, in the order name, pack, unpack; a position here is the index into
// DoorConfig::packer.
constexpr char kPackerList[] = "PACK1   PACK1QWKPACK1REPPACK2   PACK2QWKPACK2REPPACK3   PACK3QWKPACK3REP";
// Follows the Setting enum from kAddNews on, so LOCALDIR at position 2 lands on setting 9 + 2 =
// kLocalDir.
constexpr char kSecondList[] =
    "ADDNEWS WORKDIR LOCALDIRFORCED  DEFAULT DUPCHECKSPEED   LOG     DONTPOSTNOBYE   SWAP    HANGUP  AFTER   ";
constexpr int kFirstCount = 9;
constexpr int kSecondCount = 13;
constexpr int kSecondBase = kAddNews;  // field 9
// Room for 79 characters per line; longer lines are read as several.
constexpr size_t kLineChars = kConfigLineChars;

std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Position of keyword in a list of 8-character fields, or -1.
int find_keyword(const char* list, int count, std::string_view keyword) {
  // The whole trimmed field must match, so NEWS does not hit ADDNEWS; upper-casing is left to the
  // caller.
  keyword = trim_trailing_blanks(keyword);
  for (int i = 0; i < count; ++i) {
    if (trim_trailing_blanks(std::string_view(list + 8 * i, 8)) == keyword) return i;
  }
  return -1;
}

// Copies value into a field of size bytes, cut to size - 1 characters.
void store(char* field, int size, std::string_view value) {
  size_t n = value.size() < static_cast<size_t>(size - 1) ? value.size() : static_cast<size_t>(size - 1);
  if (n > 0) std::memcpy(field, value.data(), n);
  // Clearing the rest ends the text and wipes a longer earlier value: 65 characters into 60 bytes
  // copy 59 and leave one NUL.
  std::memset(field + n, 0, size - n);
}

void apply_line(DoorConfig& c, std::string_view line) {
  size_t nl = line.find('\n');
  if (nl != std::string_view::npos) line = line.substr(0, nl);
  size_t eq = line.find('=');
  std::string keyword(line.substr(0, eq));
  for (char& ch : keyword) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string_view value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);

  int k = find_keyword(kFirstList, kFirstCount, keyword);
  // An empty value leaves the default in place here, whereas the packer and second lists below
  // accept it, so "LOCALDIR=" clears the default path.
  if (k >= 0 && !value.empty()) store(c.setting[k], kSettingSize, value);
  k = find_keyword(kPackerList, kPackerCount, keyword);
  if (k >= 0) store(c.packer[k], kPackerSize, value);
  k = find_keyword(kSecondList, kSecondCount, keyword);
  if (k >= 0) store(c.setting[kSecondBase + k], kSettingSize, value);
}

// Ends the value at the first blank after its first word; leading blanks stay.
void cut_to_one_word(char* field) {
  char* p = field;
  while (*p == ' ') ++p;
  while (*p && *p != ' ') ++p;
  *p = '\0';
}

// Has to wait for the last line; it also strips the padding that untouched defaults take from
// kFirstList, turning "WELCOME " into "WELCOME".
void finish(DoorConfig& c) {
  for (Setting s : {kBbsId, kWelcome, kNews, kGoodbye, kWorkDir, kLocalDir}) cut_to_one_word(c.setting[s]);
  for (char* p = c.setting[kDupCheck]; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  c.loaded = true;
}

const char* packer_field(const DoorConfig& c, int format, int offset) {
  if (format < 1 || format > 3) return "";
  return c.packer[3 * (format - 1) + offset];
}

}  // namespace

const char* setting(const DoorConfig& c, Setting s) {
  if (s < 0 || s >= kSettingCount) return "";
  return c.setting[s];
}

bool forced_conference(const DoorConfig& c, int n) {
  const char* p = setting(c, kForced);
  for (;;) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t v = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
      digits = true;
      // Growth stops once v reaches INT32_MAX, so a long run of digits cannot overflow int64_t.
      if (v < INT32_MAX) v = v * 10 + (*p - '0');
    }
    // Without the digits check an empty item, as in "3,,5", would count as conference 0.
    if (digits && (negative ? -v : v) == n) return true;
    // Whatever follows the number up to the comma is skipped: "4 7,9" lists 4 and 9.
    p = std::strchr(p, ',');
    if (p == nullptr) return false;
    ++p;
  }
}

const char* packer_name(const DoorConfig& c, int format) { return packer_field(c, format, 0); }
const char* packer_unpack_command(const DoorConfig& c, int format) { return packer_field(c, format, 2); }
const char* packer_pack_command(const DoorConfig& c, int format) { return packer_field(c, format, 1); }

void config_defaults(DoorConfig& c) {
  c = DoorConfig{};
  // Each of these nine settings starts as its own keyword, blank padding included; PRIORITY is
  // replaced below, so the loop has to come first.
  for (int i = 0; i < kFirstCount; ++i) store(c.setting[i], kSettingSize, std::string_view(kFirstList + 8 * i, 8));
  store(c.packer[0], kPackerSize, "ZIP");
  store(c.packer[1], kPackerSize, "PKZIP -A");
  store(c.packer[2], kPackerSize, "PKUNZIP -O");
  store(c.setting[kAddNews], kSettingSize, "NEW");
  store(c.setting[kPriority], kSettingSize, "NO");
  store(c.setting[kDupCheck], kSettingSize, "YES");
  store(c.setting[kLocalDir], kSettingSize, "C:\\");
}

std::vector<CutSetting> cut_settings(const std::string& text) {
  std::vector<CutSetting> out;
  size_t pos = 0;
  std::string line;
  int number = 0;
  // Whole physical lines, to see what the door's line buffer would split.
  while (next_text_line(text, &pos, text.size() + 1, &line)) {
    ++number;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string keyword = line.substr(0, eq);
    for (char& ch : keyword) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string value = line.substr(eq + 1);
    size_t room = kSettingSize - 1;
    bool one_word = false;
    if (int k = find_keyword(kFirstList, kFirstCount, keyword); k >= 0) {
      one_word = k >= kBbsId;  // BBSID, WELCOME, NEWS, GOODBYE
    } else if (k = find_keyword(kSecondList, kSecondCount, keyword); k >= 0) {
      one_word = kSecondBase + k == kWorkDir || kSecondBase + k == kLocalDir;
    } else if (find_keyword(kPackerList, kPackerCount, keyword) >= 0) {
      room = kPackerSize - 1;
    } else {
      continue;
    }
    if (one_word) {
      // Same cut as cut_to_one_word, made before measuring so that words the door drops anyway do
      // not count as lost.
      const size_t word = value.find_first_not_of(' ');
      const size_t blank = word == std::string::npos ? std::string::npos : value.find(' ', word);
      if (blank != std::string::npos) value.resize(blank);
    }
    // A line can be too long although its value fits, as when a one-word setting drops a long
    // tail.
    const bool long_line = line.size() > kLineChars;
    if (!long_line && value.size() <= room) continue;
    out.push_back(CutSetting{number, keyword, line.size(), value.size(), room, long_line, value.substr(0, room)});
  }
  return out;
}

// Does not reset c: config_defaults has to run first, or settings absent from the text keep what c
// held.
void parse_config_text(DoorConfig& c, const std::string& text) {
  size_t pos = 0;
  std::string line;
  while (next_text_line(text, &pos, kLineChars, &line)) apply_line(c, line);
  finish(c);
}

void apply_config_line(DoorConfig& c, const char* line) { apply_line(c, line); }
void finish_config(DoorConfig& c) { finish(c); }

}  // namespace records
