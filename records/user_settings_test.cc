/*
 * Checks the stored layout of a caller's record and the helpers that change packed settings. Most
 * record checks go through the encoded bytes, so a field that moves to another offset shows up
 * even if encode and decode still agree with each other. The helper tests start from a default
 * UserSettings, whose option bytes a to c already have bit 0 set.
 */
#include "records/user_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "host/testing/temp_dir.h"

namespace records {
namespace {

std::string record_bytes(const UserSettings& u) {
  uint8_t buf[kUserRecordSize];
  encode_user(u, buf);
  return std::string(reinterpret_cast<char*>(buf), kUserRecordSize);
}

// strncpy may leave out the terminator, but it writes at most 29 characters and the last byte is
// already zero from the initialiser.
UserSettings named(const char* name) {
  UserSettings u;
  std::strncpy(u.caller_name, name, sizeof u.caller_name - 1);
  return u;
}

TEST(UserRecordTest, FieldsAtTheirOffsets) {
  UserSettings u = named("Ann Smith");
  std::memcpy(u.last_packet_date, "261220", 6);
  std::memcpy(u.last_packet_time, "0215", 4);
  // First and last bytes of the 64-byte array, so both ends of its copy are checked at offsets 40
  // and 103.
  u.scan_mode[0] = 0x1B;
  u.scan_mode[63] = 0xC0;
  u.protocol_key = 'Z';
  u.pack_format = '2';
  u.option_a = 0x11;
  u.option_b = 0x22;
  u.option_c = 0x83;
  // The two halves of each 16-bit value differ, so a swapped byte order is caught: 0x0102 must be
  // stored as 02 at offset 109 and 01 at 110.
  u.rep_count = 0x0102;
  u.qwk_count = 0x0304;
  u.max_per_packet = 0x0506;
  u.bulletin_scan = 3;
  u.bulletin_x = 9;
  u.files_scan = 255;
  u.max_per_conference = 0x0708;
  u.option_d = 2;
  u.last_rep_crc = 0xA1B2C3D4;
  std::string b = record_bytes(u);
  EXPECT_EQ(b.substr(0, 9), "Ann Smith");
  EXPECT_EQ(b[9], '\0');
  EXPECT_EQ(b.substr(30, 10), "2612200215");
  EXPECT_EQ(static_cast<uint8_t>(b[40]), 0x1B);
  EXPECT_EQ(static_cast<uint8_t>(b[103]), 0xC0);
  const std::pair<int, uint8_t> bytes[] = {{104, 'Z'},  {105, '2'},  {106, 0x11}, {107, 0x22}, {108, 0x83}, {109, 0x02},
                                           {110, 0x01}, {111, 0x04}, {112, 0x03}, {113, 0x06}, {114, 0x05}, {115, 3},
                                           {116, 9},    {117, 255},  {118, 0x08}, {119, 0x07}, {120, 2},    {121, 0xD4},
                                           {122, 0xC3}, {123, 0xB2}, {124, 0xA1}, {125, 0},    {126, 0},    {127, 0}};
  for (auto [offset, value] : bytes) EXPECT_EQ(static_cast<uint8_t>(b[offset]), value) << offset;
  UserSettings back;
  decode_user(reinterpret_cast<const uint8_t*>(b.data()), &back);
  // Encoding the decoded record again compares every field at once, since all 128 bytes have to
  // match.
  EXPECT_EQ(record_bytes(back), b);
}

// Bytes 125-127 carry the progress of a reply packet: bit 23 set while one
// is being posted, bits 0-22 the replies in. Zero, as every record stored
// before holds, is nothing in progress.
TEST(UserRecordTest, ReplyPacketProgressInTheSpareBytes) {
  const struct {
    const char* what;
    uint8_t stored[3];
    bool in_progress;
    uint32_t replies_in;
    // False for the row whose bytes change on rewriting: its count of 5 has no flag, so decoding
    // gives 0 and encoding writes three zero bytes.
    bool written_back_same;
  } cases[] = {
      {"zero: nothing in progress", {0, 0, 0}, false, 0, true},
      {"started, nothing in yet", {0, 0, 0x80}, true, 0, true},
      {"2,000 replies in", {0xD0, 0x07, 0x80}, true, 2000, true},
      {"the largest count", {0xFF, 0xFF, 0xFF}, true, kMaxRepRepliesIn, true},
      {"a count without the flag is not progress", {0x05, 0, 0}, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = record_bytes(named("Ann Smith"));
    // Offset 121 is the lowest byte of last_rep_crc, which is why the decoded checksum is 0x44.
    b[121] = '\x44';  // a checksum beside them stays what it is
    std::memcpy(&b[125], c.stored, 3);
    UserSettings u;
    decode_user(reinterpret_cast<const uint8_t*>(b.data()), &u);
    EXPECT_EQ(u.last_rep_crc, 0x44u);
    EXPECT_EQ(u.rep_in_progress, c.in_progress);
    EXPECT_EQ(u.rep_replies_in, c.replies_in);
    const std::string back = record_bytes(u);
    EXPECT_EQ(back.substr(0, 125), b.substr(0, 125));
    if (c.written_back_same)
      EXPECT_EQ(back, b);
    else
      EXPECT_EQ(back.substr(125), std::string(3, '\0'));
  }
}

TEST(UserRecordTest, ScanModePairsAndNetworkBits) {
  UserSettings u;
  set_scan_mode(u, 1, 3);
  set_scan_mode(u, 6, 2);
  // The last conference uses the top two bits of the last byte: 1 shifted by 6 is 0x40.
  set_scan_mode(u, 256, 1);
  EXPECT_EQ(u.scan_mode[0], 0x03);
  EXPECT_EQ(u.scan_mode[1], 0x08);  // conference 6: byte 1, bits 2-3
  EXPECT_EQ(u.scan_mode[63], 0x40);
  EXPECT_EQ(get_scan_mode(u, 6), 2);
  set_scan_mode(u, 6, 0);
  EXPECT_EQ(u.scan_mode[1], 0);
  EXPECT_EQ(get_scan_mode(u, 257), 0);

  UserSettings n;
  set_network_bit(n, 3, true);
  set_network_bit(n, 16, true);
  // The 0x01 is the default include flag, which setting a network must keep. Network 3 adds bit 3
  // of option_a, and network 16 adds bit 2 of option_c.
  EXPECT_EQ(n.option_a, 0x01 | 0x08);
  EXPECT_EQ(n.option_c, 0x01 | 0x04);
  EXPECT_TRUE(include_welcome(n));
  EXPECT_TRUE(network_bit(n, 16));
  EXPECT_FALSE(network_bit(n, 15));
  set_network_bit(n, 3, false);
  EXPECT_EQ(n.option_a, 0x01);
}

TEST(UserRecordTest, PacketStampIsYearFirstAndWithoutSeconds) {
  UserSettings u;
  // Month, day and year all differ, as do hour, minute and second, so a part taken from the wrong
  // place changes the result.
  stamp_last_packet(u, "12/31/26", "23:59:58");
  EXPECT_EQ(std::string(u.last_packet_date, 6), "261231");
  EXPECT_EQ(std::string(u.last_packet_time, 4), "2359");
}

}  // namespace
}  // namespace records
