// The .PTR and .IDX record layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "spitfire/message_base.h"
#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

using testing::ptr_bytes;
using testing::PtrSpec;

// A header written out byte by byte, as Spitfire stores it.
std::string hand_built_header() {
  std::string r(256, '\0');
  // The length byte 0x11 is 17, the characters of date, blank and time together. It stands in a
  // literal of its own because a hex escape would otherwise take in the digits that follow. The
  // copy of 18 bytes leaves out the terminator.
  const char head[] =
      "\x11"
      "12-31-26 23:59:58";
  std::memcpy(&r[0], head, 18);
  r[18] = 5;
  std::memcpy(&r[19], "Alice", 5);
  r[49] = 3;
  std::memcpy(&r[50], "Bob", 3);
  r[80] = 3;
  std::memcpy(&r[81], "Bob", 3);
  r[111] = 2;
  std::memcpy(&r[112], "Hi", 2);
  r[152] = 1;  // echo
  r[155] = 1;  // thread
  r[157] = 1;  // private
  r[159] = 1;  // received
  // Numbers are stored low byte first, so 34 12 reads as 0x1234.
  r[160] = '\x34';
  r[161] = '\x12';  // first block 0x1234
  r[162] = '\x02';
  r[163] = '\x00';  // two blocks
  r[164] = '\x07';
  r[165] = '\x00';  // conference 7
  r[166] = '\x01';
  r[167] = '\x02';
  r[168] = '\x03';
  r[169] = '\x04';  // 0x04030201
  r[170] = '\xFF';
  r[171] = '\xFF';
  r[172] = '\xFF';
  r[173] = '\xFF';  // -1
  r[174] = 4;
  std::memcpy(&r[175], "JOHN", 4);
  r[200] = 'x';  // beyond the poster mark's length: kept, not shown
  return r;
}

TEST(MessageHeaderRecord, DecodesEveryFieldAtItsOffset) {
  const std::string bytes = hand_built_header();
  const MessageHeaderRecord h = decode_header(reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(h.date_time_length, 17);
  EXPECT_EQ(std::string(h.date, 8), "12-31-26");
  EXPECT_EQ(h.date_time_blank, ' ');
  EXPECT_EQ(std::string(h.time, 8), "23:59:58");
  EXPECT_EQ(h.from.text(), "Alice");
  EXPECT_EQ(h.to.text(), "Bob");
  EXPECT_EQ(h.to_copy.text(), "Bob");
  EXPECT_EQ(h.subject.text(), "Hi");
  EXPECT_EQ(h.echo_flag, 1);
  EXPECT_EQ(h.thread_flag, 1);
  EXPECT_EQ(h.thread_start, 0);
  EXPECT_EQ(h.private_flag, 1);
  EXPECT_EQ(h.deleted_flag, 0);
  EXPECT_EQ(h.received_flag, 1);
  EXPECT_EQ(h.first_block, 0x1234);
  EXPECT_EQ(h.block_count, 2);
  EXPECT_EQ(h.conference, 7);
  EXPECT_EQ(h.number, 0x04030201);
  // Four FF bytes must come back as -1, which shows that the field is read as signed.
  EXPECT_EQ(h.thread_number, -1);
  EXPECT_EQ(h.poster_mark.text(), "JOHN");
}

// Byte 200 lies inside the poster mark's field but behind its length of 4. It survives only
// because the texts are copied at full width and not by length.
TEST(MessageHeaderRecord, EncodeGivesBackTheStoredBytes) {
  const std::string bytes = hand_built_header();
  uint8_t out[kHeaderRecordSize];
  encode_header(decode_header(reinterpret_cast<const uint8_t*>(bytes.data())), out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), bytes);
}

// Decoding into a record that held another header leaves nothing of it: a
// reader decodes every header of a base into the same record.
TEST(MessageHeaderRecord, DecodingInPlaceOverwritesEveryByte) {
  const std::string bytes = hand_built_header();
  MessageHeaderRecord h;
  // Every byte is 0x7f, so a field that the second decode left alone would show up as 0x7f in the
  // encoded result.
  const std::string other(kHeaderRecordSize, '\x7f');
  decode_header(reinterpret_cast<const uint8_t*>(other.data()), &h);
  decode_header(reinterpret_cast<const uint8_t*>(bytes.data()), &h);
  uint8_t out[kHeaderRecordSize];
  encode_header(h, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), bytes);
}

TEST(MessageHeaderRecord, EncodedFieldsMatchTheLayout) {
  MessageHeaderRecord h;
  std::memcpy(h.date, "01-02-27", 8);
  std::memcpy(h.time, "10:20:30", 8);
  h.from.set("Sysop");
  h.to.set("All");
  h.to_copy.set("All");
  h.subject.set("Hello");
  h.conference = 3;
  h.number = 42;
  h.thread_number = 40;
  h.first_block = 9;
  h.block_count = 4;
  h.deleted_flag = 1;
  uint8_t out[kHeaderRecordSize];
  encode_header(h, out);
  // The expected bytes come from the fixture's own builder. Names, subject, date and time are not
  // set here, so those given to h above must equal the defaults of PtrSpec.
  PtrSpec p;
  p.conference = 3;
  p.number = 42;
  p.thread_number = 40;
  p.first_block = 9;
  p.blocks = 4;
  p.deleted = 1;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), ptr_bytes(p));
}

// Decoding keeps the oversized length bytes, and text() makes the cut: 200 becomes 30, 255 becomes
// 40 and 90 becomes 81. The sender then reads as "Alice" followed by the field's zero bytes.
TEST(MessageHeaderRecord, LengthBytePastTheFieldIsCutToTheField) {
  std::string bytes = hand_built_header();
  bytes[18] = static_cast<char>(200);   // sender: field of 30
  bytes[111] = static_cast<char>(255);  // subject: field of 40
  bytes[174] = static_cast<char>(90);   // poster mark: field of 81
  const MessageHeaderRecord h = decode_header(reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(h.from.text().size(), 30u);
  EXPECT_EQ(h.subject.text().size(), 40u);
  EXPECT_EQ(h.poster_mark.text().size(), 81u);
  EXPECT_EQ(h.from.text().substr(0, 5), "Alice");
}

TEST(LengthText, SetCutsToTheWidthAndClearsTheRest) {
  LengthText<5> t;
  t.set("abcdefgh");
  EXPECT_EQ(t.length, 5);
  EXPECT_EQ(t.text(), "abcde");
  // A shorter text after a longer one: chars[2] held 'c' and must be cleared, because encoding
  // writes the full width and would store the leftover.
  t.set("xy");
  EXPECT_EQ(t.text(), "xy");
  EXPECT_EQ(t.chars[2], '\0');
}

// The third group, 10 27 00 00, is 0x2710 or 10000 with the low byte first, and FE FF FF FF is -2.
// The CRCs have their top bits set and must come back unsigned.
TEST(MessageIndexRecord, RoundTripsTheLayout) {
  const std::string bytes(
      "\x01\x00\x00\x80"
      "\xFF\xFF\xFF\xFF"
      "\x10\x27\x00\x00"
      "\xFE\xFF\xFF\xFF",
      16);
  // The bytes contain zeros, so the string is built with an explicit length; this check makes sure
  // none were lost.
  ASSERT_EQ(bytes.size(), 16u);
  const MessageIndexRecord r = decode_index(reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(r.from_crc, 0x80000001u);
  EXPECT_EQ(r.to_crc, 0xFFFFFFFFu);
  EXPECT_EQ(r.number, 10000);
  EXPECT_EQ(r.thread_number, -2);
  uint8_t out[kIndexRecordSize];
  encode_index(r, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), bytes);
  EXPECT_EQ(testing::idx_bytes(10000, -2, 0x80000001u, 0xFFFFFFFFu), bytes);
}

}  // namespace
}  // namespace spitfire
