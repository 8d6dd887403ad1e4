// Drop files in general: which kind a path names, the text reader that
// turns a file into lines, and the reading rules every kind uses.
#include "doorio/drop_file.h"

#include <cstring>

#include "host/file.h"

namespace doorio {
namespace {

// Changes ASCII letters only and keeps the length, so a position found in the copy is also valid
// in the original text.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

DropKind drop_kind_for_path(std::string_view path, char* node_digit) {
  if (node_digit) *node_digit = 0;
  const std::string p = upper(path);
  struct Name {
    const char* text;
    DropKind kind;
  };
  // Table order is priority, and the search covers the directories too: "/PCBOARD/DORINFO1.DEF" is
  // taken as kPcboardNew.
  static constexpr Name kNames[] = {
      {"PCBOARD", DropKind::kPcboardNew}, {"CALLINFO.BBS", DropKind::kCallinfo}, {"DORINFO", DropKind::kDorinfo},
      {"DOOR.SYS", DropKind::kDoorSys},   {"GENERIC.SYS", DropKind::kGeneric},
  };
  for (const Name& n : kNames) {
    size_t at = p.find(n.text);
    if (at == std::string::npos) continue;
    if (n.kind == DropKind::kDorinfo && node_digit) {
      // For "/bbs/DORINFO1.DEF" the match is at 5, so next is 12 and the character is '1'. It is
      // not checked to be a digit: "DORINFO.DEF" yields '.'.
      size_t next = at + std::strlen(n.text);
      *node_digit = next < path.size() ? path[next] : '\0';
    }
    return n.kind;
  }
  return DropKind::kNone;
}

// Readers can ask for a line past the end without checking the count. The reference points into
// lines, or to the shared empty string, so it must not outlive a change to the vector.
const std::string& DropLines::line(int n) const {
  static const std::string kEmpty;
  if (n < 1 || static_cast<size_t>(n) > lines.size()) return kEmpty;
  return lines[static_cast<size_t>(n) - 1];
}

DropLines split_drop_text(std::string_view data) {
  DropLines out;
  std::string current;
  bool open_line = false;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    // Text before the Ctrl-Z on the same line is kept, because the check after the loop still
    // stores it.
    if (c == 0x1A) break;
    if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;  // the LF ends it
    if (c == '\n') {
      out.lines.push_back(std::move(current));
      // A moved-from string has no specified content, so it must be cleared before the next line
      // is built.
      current.clear();
      open_line = false;
      ++out.line_ends;
      continue;
    }
    current += c;
    open_line = true;
  }
  // Only an unfinished last line is added here: "A\r\nB" gives two lines and one line end, "A\r\n"
  // gives just one line.
  if (open_line) out.lines.push_back(std::move(current));
  return out;
}

OpenResult read_drop_text(const std::string& path, DropLines* out) {
  host::File file;
  if (!file.open(path, host::OpenMode::kRead)) return OpenResult::kCannotOpen;
  std::string data(kDropReadMax, '\0');
  int64_t total = 0;
  // A read may return less than asked for, so it repeats until the end, a failure or kDropReadMax
  // bytes; anything beyond that is ignored.
  while (total < static_cast<int64_t>(kDropReadMax)) {
    int64_t n = file.read(data.data() + total, static_cast<int64_t>(kDropReadMax) - total);
    if (n <= 0) break;
    total += n;
  }
  file.close();
  if (total == 1) return OpenResult::kUnusable;
  // Drops the unused NULs of the buffer, which the splitter would otherwise keep as part of the
  // last line.
  data.resize(static_cast<size_t>(total));
  *out = split_drop_text(data);
  return OpenResult::kOpened;
}

// The field needs width + 1 bytes, since the terminator can land at field[width]. A NUL in the
// line ends the copy early, and bytes after the terminator keep their old values.
void copy_field(char* field, size_t width, std::string_view line) {
  size_t n = 0;
  while (n < width && n < line.size() && line[n] != 0) {
    field[n] = line[n];
    ++n;
  }
  field[n] = 0;
}

uint16_t yes_no_flag(std::string_view line) {
  const unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
  // Only the lowest bit of the distance from 'N' counts: 'Y' is 11 away and gives 1, 'n' is 32
  // away and gives 0. An empty line gives 0.
  return static_cast<uint16_t>((first - 'N') & 1);
}

void read_port_line(std::string_view line, DoorSession& s) {
  // A line shorter than four characters gives digit 0, so port_text is empty and port wraps to
  // 65488, which is not the local port 0.
  const unsigned char digit = line.size() > 3 ? static_cast<unsigned char>(line[3]) : 0;
  s.port = static_cast<uint16_t>(digit - '0');
  s.port_text[0] = static_cast<char>(digit);
  s.port_text[1] = 0;
}

// Reads leading blanks, one sign and then digits up to the first other character: "45 min" is 45,
// and text without digits is 0. 40000 comes back as -25536.
int16_t drop_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint16_t value = 0;  // 16-bit arithmetic: larger numbers wrap as they did
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

void mmddyy_to_yymmdd(std::string_view line, char* field6) {
  size_t len = 0;
  while (len < line.size() && line[len] != 0) ++len;
  std::memset(field6, 0, 6);
  if (len < 5) return;
  // The year is taken from the end of the text, so "03-15-24" and "03-15-2024" both become
  // "240315". Text under five characters leaves six NULs.
  field6[0] = line[len - 2];
  field6[1] = line[len - 1];
  field6[2] = line[0];
  field6[3] = line[1];
  field6[4] = line[3];
  field6[5] = line[4];
}

}  // namespace doorio
