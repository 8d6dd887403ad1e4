/*
 * Checks the header block against literal bytes in both directions, then the field helpers and the
 * MBF conversion. Encoded headers are compared at literal offsets, so a wrong constant shows even
 * where encode_header and decode_header agree with each other.
 */
#include "qwk/qwk_header.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qwk {
namespace {

TEST(QwkHeader, EncodesEveryFieldAtItsOffset) {
  QwkMessageHeader h;
  h.status = '+';
  h.number = "1234";
  h.date = "03-07-95";
  h.time = "14:05";
  h.to = "JOHN DOE";
  h.from = "SYSOP";
  h.subject = "Hello there";
  h.password = "";
  h.reference = "17";
  h.block_count = "3";
  // Two different nonzero bytes in each number show the byte order: 0107 must be stored as 07 01.
  h.conference = 0x0107;
  h.logical_number = 0x0203;
  Block b = encode_header(h);
  std::string expected =
      "+1234   03-07-9514:05JOHN DOE                 SYSOP                    Hello there              "
      "            17      3     ";
  // Guards the literal itself: it has to cover exactly the bytes before the active flag at 122.
  ASSERT_EQ(expected.size(), 122u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data()), 122), expected);
  EXPECT_EQ(b[122], 0xE1);
  EXPECT_EQ(b[123], 0x07);
  EXPECT_EQ(b[124], 0x01);
  EXPECT_EQ(b[125], 0x03);
  EXPECT_EQ(b[126], 0x02);
  EXPECT_EQ(b[127], ' ');
}

TEST(QwkHeader, OverlongValuesStayInsideTheirFields) {
  QwkMessageHeader h;
  h.number = "123456789012";  // a 32-bit number does not fit 7 characters
  h.to = std::string(40, 'T');
  h.from = std::string(40, 'F');
  h.subject = std::string(40, 'S');
  h.reference = "4294967295";
  h.block_count = "12345678";
  Block b = encode_header(h);
  std::string s(reinterpret_cast<char*>(b.data()), 128);
  EXPECT_EQ(s.substr(1, 7), "1234567");
  // The date was left empty, so a blank field here shows that the overlong number stopped at byte
  // 7.
  EXPECT_EQ(s.substr(8, 8), "        ");
  EXPECT_EQ(s.substr(21, 25), std::string(25, 'T'));
  EXPECT_EQ(s.substr(46, 25), std::string(25, 'F'));
  EXPECT_EQ(s.substr(71, 25), std::string(25, 'S'));
  EXPECT_EQ(s.substr(96, 12), std::string(12, ' '));
  EXPECT_EQ(s.substr(108, 8), "42949672");
  EXPECT_EQ(s.substr(116, 6), "123456");
  EXPECT_EQ(b[122], 0xE1);
}

TEST(QwkHeader, DecodeKeepsStoredBytesAndRoundTrips) {
  std::string raw(128, ' ');
  std::memcpy(raw.data(), " 42     12-31-9923:59ALL                      ME", 48);
  raw[122] = static_cast<char>(0xE2);
  raw[123] = 5;
  raw[124] = 0;
  raw[125] = 9;
  raw[126] = 1;
  QwkMessageHeader h = decode_header(raw);
  EXPECT_EQ(h.status, ' ');
  EXPECT_EQ(h.number, "42     ");
  EXPECT_EQ(trim_field(h.number), "42");
  EXPECT_EQ(field_number(h.number), 42);
  EXPECT_EQ(h.date, "12-31-99");
  EXPECT_EQ(h.time, "23:59");
  EXPECT_EQ(trim_field(h.to), "ALL");
  EXPECT_EQ(trim_field(h.from), "ME");
  EXPECT_EQ(h.active, 0xE2);
  EXPECT_EQ(h.conference, 5);
  // Low byte first: 9 + 1 * 256 = 265, which is 109 in hex.
  EXPECT_EQ(h.logical_number, 0x109);
  // Decoded texts still have their full stored width, so encoding adds and cuts nothing and the
  // block comes back byte for byte.
  Block again = encode_header(h);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(again.data()), 128), raw);
  EXPECT_EQ(decode_header(std::string_view("short")).number, "");
}

TEST(QwkHeader, FieldNumber) {
  EXPECT_EQ(field_number("   17 x"), 17);
  EXPECT_EQ(field_number("abc"), 0);
  EXPECT_EQ(field_number(""), 0);
  // 23 digits exceed int64_t; a result above 0 shows that it did not wrap to a negative value.
  EXPECT_GT(field_number("99999999999999999999999"), 0);
}

struct MbfCase {
  int32_t n;
  std::array<uint8_t, 4> bytes;
};

TEST(Mbf, KnownConstants) {
  const MbfCase cases[] = {
      {0, {0, 0, 0, 0}},
      {1, {0x00, 0x00, 0x00, 0x81}},
      {2, {0x00, 0x00, 0x00, 0x82}},
      {3, {0x00, 0x00, 0x40, 0x82}},
      {6, {0x00, 0x00, 0x40, 0x83}},
      {130, {0x00, 0x00, 0x02, 0x88}},
      {1000, {0x00, 0x00, 0x7A, 0x8A}},
      {65535, {0x00, 0xFF, 0x7F, 0x90}},
      {16777215, {0xFF, 0xFF, 0x7F, 0x98}},
      {16777216, {0x00, 0x00, 0x00, 0x99}},
      {-1, {0x00, 0x00, 0x80, 0x81}},
  };
  // Each row is checked both ways, so a value added here must be exactly representable, with no
  // more than 24 significant bits.
  for (const auto& c : cases) {
    EXPECT_EQ(to_mbf(c.n), c.bytes) << c.n;
    EXPECT_EQ(from_mbf(c.bytes), c.n) << c.n;
  }
}

TEST(Mbf, RoundTripsBlockNumbers) {
  // These values are all below 2^24 and fit the 24-bit mantissa, so they must come back unchanged.
  for (int32_t n = 1; n < 200000; n += 7) {
    auto b = to_mbf(n);
    ASSERT_EQ(from_mbf(b), n);
  }
  // Above 2^24 the lowest bits are lost, never more.
  EXPECT_EQ(from_mbf(to_mbf(16777217)), 16777216);
}

}  // namespace
}  // namespace qwk
