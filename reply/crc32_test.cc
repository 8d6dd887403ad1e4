#include "reply/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The door's form is the common (zlib/PKZIP) CRC-32 without the final
// inversion, so each value is the complement of the well-known check values.
TEST(Crc32Block, IsComplementOfCommonCrc32) {
  struct Case { std::string bytes; uint32_t common; };
  const Case cases[] = {
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string("\0", 1), 0xD202EF8Du},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reply::crc32_block(c.bytes.data(), static_cast<uint16_t>(c.bytes.size())), ~c.common)
        << c.bytes;
  }
  EXPECT_EQ(reply::crc32_block("abc", 3), 0xCADBBE3Du);
}

TEST(Crc32Block, EmptyRangeGivesStartValue) {
  EXPECT_EQ(reply::crc32_block(nullptr, 0), 0xFFFFFFFFu);
}

}  // namespace
