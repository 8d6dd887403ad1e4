// Field writers for the Spitfire records the benchmarks generate.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace bench {

inline void put16(char* p, uint32_t v) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
}
inline void put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
// A length byte, then the text.
inline void put_text(char* p, const std::string& s) {
  p[0] = static_cast<char>(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}

}  // namespace bench
