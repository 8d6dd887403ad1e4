#include "qwk/message_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "qwk/qwk_header.h"

namespace qwk {
namespace {

// The length of text up to its first NUL: the text ends there.
size_t up_to_nul(const uint8_t* text, size_t length) {
  const void* nul = std::memchr(text, 0, length);
  return nul == nullptr ? length : static_cast<size_t>(static_cast<const uint8_t*>(nul) - text);
}

// Copies bytes from in to out up to the first line end (01), at most n of
// them, and returns how many were copied.
size_t copy_run(const uint8_t* in, size_t n, uint8_t* out) {
  const void* line_end = std::memchr(in, 0x01, n);
  const size_t run = line_end == nullptr ? n : static_cast<size_t>(static_cast<const uint8_t*>(line_end) - in);
  std::memcpy(out, in, run);
  return run;
}

// The index of the first line end (01) or blank in text from i to length,
// or length: eight bytes at a time, since from column 72 on these are the
// only bytes that need a look.
size_t next_blank_or_line_end(const uint8_t* text, size_t i, size_t length) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    for (; i + 8 <= length; i += 8) {
      uint64_t w;
      std::memcpy(&w, text + i, 8);
      // A byte of x is zero where w holds the byte looked for; the lowest
      // byte flagged is exactly the first such byte.
      const uint64_t ends = w ^ kOnes;
      const uint64_t blanks = w ^ (kOnes * ' ');
      const uint64_t found = (((ends - kOnes) & ~ends) | ((blanks - kOnes) & ~blanks)) & kHigh;
      if (found != 0) return i + static_cast<size_t>(std::countr_zero(found) / 8);
    }
  }
  while (i < length && text[i] != 0x01 && text[i] != ' ') ++i;
  return i;
}

}  // namespace

size_t convert_message_text(const uint8_t* text, size_t length, uint8_t* out) {
  // Input longer than the capacity cannot come from the reader; cut anyway so
  // out can never be overrun.
  length = up_to_nul(text, std::min(length, kConvertedCapacity - 1));
  size_t i = 0, o = 0;
  int column = 0;
  while (i < length) {
    // Bytes that reach at most column 71 are copied as they are up to the
    // next line end: only from column 72 on may a blank become a line end.
    if (column < 71) {
      const size_t run = copy_run(text + i, std::min<size_t>(length - i, 71 - column), out + o);
      i += run;
      o += run;
      column += static_cast<int>(run);
      if (i == length) break;
    }
    // Past column 71 only a blank or a line end changes anything.
    if (const size_t stop = next_blank_or_line_end(text, i, length); stop > i) {
      std::memcpy(out + o, text + i, stop - i);
      o += stop - i;
      column += static_cast<int>(stop - i);
      i = stop;
      if (i == length) break;
    }
    const uint8_t b = text[i];
    if (b == 0x01) {
      out[o++] = kLineEnd;
      column = 0;
      if (i + 1 < length && text[i + 1] == ' ') ++i;
      ++i;
      continue;
    }
    ++column;
    if (column >= 72 && b == ' ') {
      // Keep the blank when the line has another one before column 79, so
      // the break falls there; else break the line here.
      const size_t end = std::min(length, i + 1 + (column >= 79 ? 0 : 79 - column));
      bool blank_follows = false;
      for (size_t k = i + 1; k < end && !blank_follows; ++k) blank_follows = text[k] == ' ';
      out[o++] = blank_follows ? ' ' : kLineEnd;
      if (!blank_follows) column = 0;
      ++i;
      continue;
    }
    out[o++] = b;
    ++i;
  }
  if (o == 0 || out[o - 1] != kLineEnd) out[o++] = kLineEnd;
  return o;
}

}  // namespace qwk
