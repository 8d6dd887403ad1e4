#include "qwk/message_text.h"

#include <algorithm>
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
      const bool blank_follows = std::memchr(text + i + 1, ' ', end - (i + 1)) != nullptr;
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
