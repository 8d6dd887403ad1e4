#include "qwk/message_text.h"

#include <algorithm>
#include <cstring>

#include "qwk/qwk_header.h"

namespace qwk {

size_t convert_message_text(const uint8_t* text, size_t length, uint8_t* out) {
  // Input longer than the capacity cannot come from the reader; cut anyway so
  // out can never be overrun.
  if (length > kConvertedCapacity - 1) length = kConvertedCapacity - 1;
  // The text ends at its first NUL.
  if (length > 0) {
    if (const void* nul = std::memchr(text, 0, length)) length = static_cast<const uint8_t*>(nul) - text;
  }
  size_t i = 0, o = 0;
  int column = 0;
  while (i < length) {
    // Bytes that reach at most column 71 are copied as they are up to the
    // next line end: only from column 72 on may a blank become a line end.
    if (column < 71) {
      const size_t span = std::min<size_t>(length - i, static_cast<size_t>(71 - column));
      const void* eol = std::memchr(text + i, 0x01, span);
      const size_t plain = eol != nullptr ? static_cast<const uint8_t*>(eol) - (text + i) : span;
      std::memcpy(out + o, text + i, plain);
      i += plain;
      o += plain;
      column += static_cast<int>(plain);
      if (i == length) break;
    }
    uint8_t b = text[i];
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
      bool later_blank = false;
      for (size_t j = i + 1, left = column >= 79 ? 0 : 79 - column; left > 0 && j < length; ++j, --left) {
        if (text[j] == ' ') {
          later_blank = true;
          break;
        }
      }
      if (later_blank) {
        out[o++] = ' ';
      } else {
        out[o++] = kLineEnd;
        column = 0;
      }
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
