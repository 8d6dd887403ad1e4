// TODOOR.EXT of an extended (QWKE) reply packet: the conference changes the
// caller made in the reader. Pure decoding of the file's bytes; carrying
// the requests out is the control messages' business.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace reply {

// Lines longer than this (line end not counted) are not read.
inline constexpr size_t kMaxToDoorLine = 255;

enum class ToDoorKind {
  kDrop,       // AREA n D
  kAdd,        // AREA n a|p|g: scan mode 1, 2 or 3
  kReset,      // RESET n [count]
  kMalformed,  // a line that cannot be read: ignored, logged once
};

struct ToDoorRequest {
  ToDoorKind kind = ToDoorKind::kMalformed;
  int line = 0;            // line number in the file, from 1
  int conference = 0;      // 1-255
  int scan_mode = 0;       // kAdd
  bool has_count = false;  // kReset: a count was given
  int32_t count = 0;       // kReset: messages back from the end, >= 0
};

// The requests in file order, with one kMalformed entry for every line that
// names a conference outside 1-255, lacks a number, holds anything else
// than the words of its request, is longer than kMaxToDoorLine or is not
// a line of this file at all. Empty lines, the other lines of the format
// (ATTACH, FILE, REQUEST, KEYWORD, FILTER, TWIT) and AREA lines with an
// unknown flag leave no entry. Lines end at LF, a CR before it dropped;
// keywords are read in any case, flags as written.
std::vector<ToDoorRequest> read_todoor(std::string_view file);

}  // namespace reply
