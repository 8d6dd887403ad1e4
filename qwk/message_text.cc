#include "qwk/message_text.h"

#include "qwk/qwk_header.h"

namespace qwk {

size_t convert_message_text(const uint8_t* text, size_t length, uint8_t* out) {
  // Input longer than the capacity cannot come from the reader; cut anyway so
  // out can never be overrun.
  if (length > kConvertedCapacity - 1) length = kConvertedCapacity - 1;
  size_t o = 0;
  int column = 0;
  for (size_t i = 0; i < length && text[i] != 0; ++i) {
    uint8_t b = text[i];
    if (b == 0x01) {
      out[o++] = kLineEnd;
      column = 0;
      if (i + 1 < length && text[i + 1] == ' ') ++i;
      continue;
    }
    ++column;
    if (column >= 72 && b == ' ') {
      // Keep the blank when the line has another one before column 79, so
      // the break falls there; else break the line here.
      bool later_blank = false;
      for (size_t j = i + 1, left = column >= 79 ? 0 : 79 - column; left > 0 && j < length && text[j] != 0; ++j, --left) {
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
      continue;
    }
    out[o++] = b;
  }
  if (o == 0 || out[o - 1] != kLineEnd) out[o++] = kLineEnd;
  return o;
}

}  // namespace qwk
