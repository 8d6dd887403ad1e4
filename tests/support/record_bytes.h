// Little-endian numbers and length-prefixed texts of the BBS's records,
// written and read byte by byte in the tests (no code shared with the door).
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

namespace tests {

inline std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string le32(int64_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline void put16(std::string& b, size_t at, int v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline int get16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
inline uint32_t get32u(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}
inline int32_t get32(const std::string& b, size_t at) { return static_cast<int32_t>(get32u(b, at)); }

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
