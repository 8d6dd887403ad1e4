#include "qwk/message_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "qwk/qwk_header.h"

namespace qwk {
namespace {

// Copies bytes from in to out up to the first NUL or 01, at most n of
// them, and returns how many were copied. Works eight bytes at a time;
// readable bytes of in (at least n) may be read and written to out beyond
// n: out always has room for them, since it never runs ahead of in.
size_t copy_plain(const uint8_t* in, size_t n, size_t readable, uint8_t* out) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  size_t i = 0;
  while (i < n) {
    if (readable - i < 8) {
      while (i < n && in[i] > 0x01) {
        out[i] = in[i];
        ++i;
      }
      return i;
    }
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    std::memcpy(out + i, &w, 8);
    // The lowest byte below 2 sets the lowest high bit (a borrow only
    // carries upward, past it).
    const uint64_t below_two = (w - 2 * kOnes) & ~w & kHighs;
    if (below_two != 0) return std::min(n, i + static_cast<size_t>(std::countr_zero(below_two) / 8));
    i += 8;
  }
  return n;
}

}  // namespace

size_t convert_message_text(const uint8_t* text, size_t length, uint8_t* out) {
  // Input longer than the capacity cannot come from the reader; cut anyway so
  // out can never be overrun.
  if (length > kConvertedCapacity - 1) length = kConvertedCapacity - 1;
  size_t i = 0, o = 0;
  int column = 0;
  while (i < length) {
    // Bytes that reach at most column 71 are copied as they are up to the
    // next line end or NUL: only from column 72 on may a blank become a
    // line end.
    if (column < 71) {
      const size_t plain = copy_plain(text + i, std::min<size_t>(length - i, 71 - column), length - i, out + o);
      i += plain;
      o += plain;
      column += static_cast<int>(plain);
      if (i == length) break;
    }
    const uint8_t b = text[i];
    if (b == 0) break;  // the text ends at its first NUL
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
      size_t j = i + 1;
      while (j < end && text[j] != ' ' && text[j] != 0) ++j;
      if (j < end && text[j] == ' ') {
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
