/*
 * Checks the direct header encoder in two ways: one hand-filled record against the exact 128 bytes
 * expected, then 2000 pseudo-random records against the path through scan_header and
 * encode_header. Both helpers return the block as a string, so either path can be sliced or
 * compared whole.
 */
#include "qwk/scan_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace qwk {
namespace {

using spitfire::MessageHeaderRecord;

std::string direct(const MessageHeaderRecord& h, int conference, uint16_t logical, size_t blocks) {
  Block b;
  b.fill(0xAA);  // every byte must be written
  encode_scan_header(h, conference, logical, blocks, b);
  return std::string(b.begin(), b.end());
}

std::string through_fields(const MessageHeaderRecord& h, int conference, uint16_t logical, size_t blocks) {
  Block b = encode_header(scan_header(h, conference, logical, blocks));
  return std::string(b.begin(), b.end());
}

TEST(ScanHeader, FieldsAsTheScanWritesThem) {
  MessageHeaderRecord h;
  std::memcpy(h.date, "03-07-95", 8);
  std::memcpy(h.time, "14:05:09", 8);
  h.from.set("Bob Smith");
  h.to.set("john doe");
  h.subject.set("A subject that is longer than twenty-five");
  h.number = 1234;
  h.thread_flag = 1;
  h.thread_number = 1200;
  h.private_flag = 1;
  h.received_flag = 1;
  const std::string b = direct(h, 7, 513, 3);
  EXPECT_EQ(b.substr(0, 21), "+1234   03-07-9514:05");
  EXPECT_EQ(b.substr(21, 25), "JOHN DOE                 ");
  EXPECT_EQ(b.substr(46, 25), "BOB SMITH                ");
  EXPECT_EQ(b.substr(71, 25), "A subject that is longer ");
  EXPECT_EQ(b.substr(96, 26), std::string(12, ' ') + "1200    3     ");
  // After the 0xE1 byte come conference 7 and logical number 513, low byte first: 513 is 0x0201,
  // so 01 then 02.
  EXPECT_EQ(b.substr(122), std::string("\xE1\x07\x00\x01\x02 ", 6));
}

// Whatever the record holds, the direct encoding is byte for byte the one
// of the general header encoder.
TEST(ScanHeader, DirectEncodingMatchesTheFields) {
  uint32_t seed = 99;
  // The shift drops the low bits, which repeat quickly in this kind of generator; the lowest would
  // simply alternate under % 2.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 2000; ++round) {
    uint8_t raw[spitfire::kHeaderRecordSize];
    for (uint8_t& c : raw) c = static_cast<uint8_t>(next() % 4 == 0 ? 'a' + next() % 26 : next());
    MessageHeaderRecord h = spitfire::decode_header(raw);
    h.thread_flag = static_cast<uint8_t>(next() % 2);
    // Half the rounds put the thread number at the message's own number or one or two below, the
    // edge where a reference starts to appear.
    if (next() % 2) h.thread_number = h.number - static_cast<int32_t>(next() % 3);
    const int conference = 1 + static_cast<int>(next() % 255);
    const auto logical = static_cast<uint16_t>(next());
    // Unbounded counts reach 16777215, eight digits for a six-character field.
    const size_t blocks = next() % 2 ? next() % 600 : next();
    ASSERT_EQ(direct(h, conference, logical, blocks), through_fields(h, conference, logical, blocks))
        << "round " << round;
  }
}

}  // namespace
}  // namespace qwk
