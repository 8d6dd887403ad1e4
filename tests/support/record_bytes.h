// Little-endian numbers and length-prefixed texts of the BBS's records,
// written and read byte by byte in the tests (no code shared with the door).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "host/testing/le_bytes.h"

namespace tests {

using host::testing::get16;
using host::testing::get32;
using host::testing::get32u;
using host::testing::le16;
using host::testing::le32;
using host::testing::put16;

// A Spitfire text: one length byte, then at most width characters.
inline void put_text(std::string& b, size_t at, const std::string& text, size_t width) {
  size_t n = std::min(text.size(), width);
  b[at] = static_cast<char>(n);
  for (size_t i = 0; i < n; ++i) b[at + 1 + i] = text[i];
}
// The text of a length-prefixed field of width characters.
inline std::string ltext(const std::string& r, size_t at, size_t width) {
  size_t n = std::min<size_t>(static_cast<uint8_t>(r[at]), width);
  return r.substr(at + 1, n);
}

}  // namespace tests
