#include "reply/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The door's form is the common (zlib/PKZIP) CRC-32 without the final
// inversion, so each value is the complement of the well-known check values.
TEST(Crc32Block, IsComplementOfCommonCrc32) {
  struct Case {
    std::string bytes;
    uint32_t common;
  };
  const Case cases[] = {
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string("\0", 1), 0xD202EF8Du},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reply::crc32_block(c.bytes.data(), static_cast<uint16_t>(c.bytes.size())), ~c.common) << c.bytes;
  }
  EXPECT_EQ(reply::crc32_block("abc", 3), 0xCADBBE3Du);
}

TEST(Crc32Block, EmptyRangeGivesStartValue) { EXPECT_EQ(reply::crc32_block(nullptr, 0), 0xFFFFFFFFu); }

// The register after each byte, one bit at a time: the definition the
// word-at-a-time form must agree with.
uint32_t bitwise_crc(uint32_t reg, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    reg ^= p[i];
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

// Every length and start position around the eight-byte steps, and a range
// taken in two parts split anywhere.
TEST(Crc32Extend, AgreesWithTheBitwiseFormAtEveryLengthAndAlignment) {
  std::vector<uint8_t> bytes(300);
  uint32_t seed = 12345;
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  for (size_t start = 0; start < 9; ++start) {
    for (size_t n = 0; start + n <= bytes.size(); ++n) {
      const uint8_t* p = bytes.data() + start;
      ASSERT_EQ(reply::crc32_extend(0xFFFFFFFFu, p, n), bitwise_crc(0xFFFFFFFFu, p, n)) << start << " " << n;
    }
  }
  const uint32_t whole = reply::crc32_extend(0xFFFFFFFFu, bytes.data(), bytes.size());
  for (size_t split = 0; split <= bytes.size(); ++split) {
    const uint32_t first = reply::crc32_extend(0xFFFFFFFFu, bytes.data(), split);
    EXPECT_EQ(reply::crc32_extend(first, bytes.data() + split, bytes.size() - split), whole) << split;
  }
}

}  // namespace
