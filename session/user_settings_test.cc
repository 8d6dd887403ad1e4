/*
 * Checks the 128-byte caller record in two ways: as bytes in memory, and as one slot of USERS.PEL
 * in a temporary directory. The byte tests encode a UserSettings, look at offsets and bits, and
 * decode it again. The file tests put a caller's name into the shared door session, let load_user
 * find or add the record, then read the file back to see what was stored. Record numbers start at
 * 1, so record n begins at byte (n - 1) * 128. In the tests load_user runs before save_user or a
 * successful writer open, because it settles which record is the caller's.
 */
#include "session/user_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "session/config.h"
#include "session/session_state.h"
#include "doorio/doorio.h"
#include "host/testing/temp_dir.h"
#include "spitfire/conference_table.h"

namespace session {
namespace {

// The length is passed explicitly because a record holds zero bytes, which would otherwise end the
// string early.
std::string record_bytes(const UserSettings& u) {
  uint8_t buf[kUserRecordSize];
  encode_user(u, buf);
  return std::string(reinterpret_cast<char*>(buf), kUserRecordSize);
}

UserSettings named(const char* name) {
  UserSettings u;
  // The limit is one less than the array, so the last byte stays as UserSettings initialised it
  // and a long name is cut.
  std::strncpy(u.caller_name, name, sizeof u.caller_name - 1);
  return u;
}

TEST(UserRecordTest, FieldsAtTheirOffsets) {
  UserSettings u = named("Ann Smith");
  // Date and time are bare digits without a terminating zero, which is why bytes 30-39 can be
  // compared below as one ten-character string.
  std::memcpy(u.last_packet_date, "261220", 6);
  std::memcpy(u.last_packet_time, "0215", 4);
  u.scan_mode[0] = 0x1B;
  u.scan_mode[63] = 0xC0;
  u.protocol_key = 'Z';
  u.pack_format = '2';
  u.option_a = 0x11;
  u.option_b = 0x22;
  u.option_c = 0x83;
  // The two bytes of each 16-bit value differ, so a swapped order would show: 0x0102 must be
  // stored as 0x02 at 109 and 0x01 at 110.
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
  const std::pair<int, uint8_t> bytes[] = {
      {104, 'Z'},  {105, '2'},  {106, 0x11}, {107, 0x22}, {108, 0x83}, {109, 0x02}, {110, 0x01},
      {111, 0x04}, {112, 0x03}, {113, 0x06}, {114, 0x05}, {115, 3},    {116, 9},    {117, 255},
      {118, 0x08}, {119, 0x07}, {120, 2},    {121, 0xD4}, {122, 0xC3}, {123, 0xB2}, {124, 0xA1},
      {125, 0},    {126, 0},    {127, 0}};
  // The cast matters where char is signed: 0x83 would otherwise compare as a negative number.
  for (auto [offset, value] : bytes) EXPECT_EQ(static_cast<uint8_t>(b[offset]), value) << offset;
  UserSettings back;
  decode_user(reinterpret_cast<const uint8_t*>(b.data()), &back);
  // Encoding the decoded record again compares all stored fields at once, so a field that
  // decode_user drops shows up as a differing byte.
  EXPECT_EQ(record_bytes(back), b);
}

// Bytes 125-127 carry the progress of a reply packet: bit 23 set while one
// is being posted, bits 0-22 the replies in. Zero, as every record stored
// before holds, is nothing in progress.
TEST(UserRecordTest, ReplyPacketProgressInTheSpareBytes) {
  // The three bytes are low byte first: 2,000 is 0x07D0, stored as D0 07, and the flag makes the
  // third byte 0x80.
  const struct {
    const char* what;
    uint8_t stored[3];
    bool in_progress;
    uint32_t replies_in;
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
    b[121] = '\x44';  // a checksum beside them stays what it is
    std::memcpy(&b[125], c.stored, 3);
    UserSettings u;
    decode_user(reinterpret_cast<const uint8_t*>(b.data()), &u);
    EXPECT_EQ(u.last_rep_crc, 0x44u);
    EXPECT_EQ(u.rep_in_progress, c.in_progress);
    EXPECT_EQ(u.rep_replies_in, c.replies_in);
    const std::string back = record_bytes(u);
    // Whatever the progress bytes hold, the 125 bytes before them must survive decoding and
    // encoding unchanged.
    EXPECT_EQ(back.substr(0, 125), b.substr(0, 125));
    // A count without its flag is dropped on decoding, so 05 00 00 comes back as three zero bytes
    // and not as it was stored.
    if (c.written_back_same) EXPECT_EQ(back, b);
    else EXPECT_EQ(back.substr(125), std::string(3, '\0'));
  }
}

// Each conference has two bits, four conferences to a byte, counted from conference 1 in the
// lowest bits. Conference 256 is therefore index 255: byte 63, bits 6-7, where mode 1 reads 0x40.
TEST(UserRecordTest, ScanModePairsAndNetworkBits) {
  UserSettings u;
  set_scan_mode(u, 1, 3);
  set_scan_mode(u, 6, 2);
  set_scan_mode(u, 256, 1);
  EXPECT_EQ(u.scan_mode[0], 0x03);
  EXPECT_EQ(u.scan_mode[1], 0x08);  // conference 6: byte 1, bits 2-3
  EXPECT_EQ(u.scan_mode[63], 0x40);
  EXPECT_EQ(get_scan_mode(u, 6), 2);
  set_scan_mode(u, 6, 0);
  EXPECT_EQ(u.scan_mode[1], 0);
  // 256 is the last conference with a pair in the 64 bytes; a number beyond it reads as mode 0.
  EXPECT_EQ(get_scan_mode(u, 257), 0);

  UserSettings n;
  set_network_bit(n, 3, true);
  set_network_bit(n, 16, true);
  // Network bits share their bytes with other options: 0x01 is not network 3's, and it must still
  // be there after that network is cleared.
  EXPECT_EQ(n.option_a, 0x01 | 0x08);
  EXPECT_EQ(n.option_c, 0x01 | 0x04);
  EXPECT_TRUE(include_welcome(n));
  EXPECT_TRUE(network_bit(n, 16));
  EXPECT_FALSE(network_bit(n, 15));
  set_network_bit(n, 3, false);
  EXPECT_EQ(n.option_a, 0x01);
}

// The code under test keeps its state in process-wide objects, so the fixture gives each test a
// fresh directory, default configuration, a known caller and an empty user state.
class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_state().home_dir = dir.path();
    config_defaults(config());
    spitfire::conferences().loaded = false;
    caller("First Caller");
    user_state() = UserState{};
  }
  void TearDown() override {
    run_state().home_dir.clear();
    config_defaults(config());
    // The conference table outlives the test, so message numbers set by one test would otherwise
    // reach the next.
    for (auto& e : spitfire::conferences().entries) e = spitfire::ConferenceEntry{};
  }
  static void caller(const char* name) {
    // strncpy fills the rest of the range with zeros, so a short name such as "Bob" leaves nothing
    // behind of a longer one set before it.
    std::strncpy(doorio::session().user_name, name, sizeof doorio::session().user_name - 1);
  }
  std::string users() const { return dir.read("USERS.PEL"); }
  host::testing::TempDir dir;
};

// With no USERS.PEL present, load_user creates it and returns 1. The name is compared with its
// terminating zero: 12 characters plus one.
TEST_F(UserFileTest, FirstCallCreatesRecordOne) {
  EXPECT_EQ(load_user(), 1);
  std::string file = users();
  ASSERT_EQ(file.size(), 128u);
  EXPECT_EQ(file.substr(0, 13), std::string("First Caller") + '\0');
  const UserSettings& u = user_settings();
  EXPECT_EQ(u.protocol_key, ' ');
  EXPECT_EQ(u.pack_format, '1');
  EXPECT_EQ(u.max_per_conference, 200);
  EXPECT_TRUE(include_welcome(u) && include_goodbye(u) && include_own(u));
  EXPECT_FALSE(user_state().network_user);
  // The six characters have no terminator, so the string is built with its length; only their
  // being digits is checked, not which date they give.
  for (char c : std::string(u.last_packet_date, 6)) EXPECT_TRUE(c >= '0' && c <= '9');
}

// The stored name differs from the caller's only in case, so record 2 must be found and nothing
// appended. Its network bits must also be carried over into user_state.
TEST_F(UserFileTest, FoundIgnoringCaseWithNetworks) {
  UserSettings stored = named("JOHN DOE");
  stored.qwk_count = 7;
  set_network_bit(stored, 3, true);
  set_network_bit(stored, 16, true);
  dir.write("USERS.PEL", record_bytes(named("SOMEONE ELSE")) + record_bytes(stored));
  caller("John Doe");
  EXPECT_EQ(load_user(), 2);
  EXPECT_EQ(user_settings().qwk_count, 7);
  EXPECT_TRUE(user_state().network_user);
  EXPECT_TRUE(user_state().network_member[3]);
  EXPECT_TRUE(user_state().network_member[16]);
  EXPECT_FALSE(user_state().network_member[4]);
  EXPECT_EQ(users().size(), 256u);  // nothing added
}

// The file is 128 + 50 bytes, one whole record and a fragment. The new record starts at byte 128,
// over the fragment, so the file ends at 256 bytes and records stay aligned.
TEST_F(UserFileTest, PartialRecordIsOverwrittenByANewCaller) {
  std::string first = record_bytes(named("ALICE"));
  dir.write("USERS.PEL", first + std::string(50, 'x'));
  caller("Bob");
  EXPECT_EQ(load_user(), 2);
  std::string file = users();
  ASSERT_EQ(file.size(), 256u);
  EXPECT_EQ(file.substr(0, 128), first);
  EXPECT_EQ(file.substr(128, 4), std::string("Bob") + '\0');
}

// Forced and default conferences both start with scan mode 1, and the 300 in the list must leave
// no mark on conferences 4-256. Conference 1 starts at 100 - 10 = 90; for conference 2, 12 - 10 =
// 2 lies below its first message, so 5 is used.
TEST_F(UserFileTest, DefaultConferencesStartTenBeforeTheNewest) {
  parse_config_text(config(), "FORCED=1\nDEFAULT=2,3,300\n");
  auto& t = spitfire::conferences();
  t.entries[0].low_number = 1;
  t.entries[0].high_number = 100;
  t.entries[1].low_number = 5;
  t.entries[1].high_number = 12;
  load_user();
  const UserSettings& u = user_settings();
  EXPECT_EQ(get_scan_mode(u, 1), 1);
  EXPECT_EQ(get_scan_mode(u, 2), 1);
  EXPECT_EQ(get_scan_mode(u, 3), 1);
  for (int n = 4; n <= 256; ++n) ASSERT_EQ(get_scan_mode(u, n), 0) << n;
  EXPECT_EQ(t.entries[0].last_read, 90);
  EXPECT_EQ(t.entries[1].last_read, 5);  // fewer than ten messages: the first one
  EXPECT_EQ(t.entries[2].last_read, 0);
}

// The caller sits between two others, so a write at the wrong offset or an append would change the
// size or the third record.
TEST_F(UserFileTest, SaveWritesTheRecordInPlace) {
  dir.write("USERS.PEL", record_bytes(named("A")) + record_bytes(named("First Caller")) + record_bytes(named("C")));
  ASSERT_EQ(load_user(), 2);
  user_settings().option_d |= 2;
  user_settings().qwk_count = 12;
  save_user();
  std::string file = users();
  ASSERT_EQ(file.size(), 384u);
  UserSettings back;
  decode_user(reinterpret_cast<const uint8_t*>(file.data() + 128), &back);
  EXPECT_EQ(back.qwk_count, 12);
  EXPECT_EQ(back.option_d, 2);
  EXPECT_EQ(file.substr(256, 2), std::string("C") + '\0');
}

TEST_F(UserFileTest, SaveAfterTheFileVanishedKeepsTheRunsChanges) {
  dir.write("USERS.PEL", record_bytes(named("A")) + record_bytes(named("First Caller")));
  ASSERT_EQ(load_user(), 2);
  user_settings().option_d |= 2;
  user_settings().protocol_key = 'Z';
  // Record 2 no longer exists once the file is gone. save_user has to add the caller again as
  // record 1, with the settings held in memory and not fresh defaults, and update user_record to
  // match.
  std::filesystem::remove(dir.file("USERS.PEL"));
  save_user();
  std::string file = users();
  ASSERT_EQ(file.size(), 128u);
  UserSettings back;
  decode_user(reinterpret_cast<const uint8_t*>(file.data()), &back);
  EXPECT_STREQ(back.caller_name, "First Caller");
  EXPECT_EQ(back.option_d, 2);
  EXPECT_EQ(back.protocol_key, 'Z');
  EXPECT_EQ(user_state().user_record, 1);
}

// The record written in the middle of the run goes to the caller's place
// and nowhere else; the rest of the file is left as it is.
TEST_F(UserFileTest, WriterStoresTheRecordInPlaceDuringTheRun) {
  dir.write("USERS.PEL", record_bytes(named("A")) + record_bytes(named("First Caller")) + record_bytes(named("C")));
  UserRecordWriter early;
  // SetUp cleared user_state and load_user has not run, so there is no record number to write to
  // and open must refuse.
  EXPECT_FALSE(early.open()) << "no record placed yet";
  ASSERT_EQ(load_user(), 2);
  UserRecordWriter w;
  ASSERT_TRUE(w.open());
  UserSettings& u = user_settings();
  u.last_rep_crc = 0x01020304;
  u.rep_in_progress = true;
  // One open writer stores the record three times; each store must land on the same 128 bytes,
  // leaving the last count, 2.
  for (uint32_t in = 0; in <= 2; ++in) {
    u.rep_replies_in = in;
    ASSERT_TRUE(w.store(u));
  }
  w.close();
  const std::string file = users();
  ASSERT_EQ(file.size(), 384u);
  EXPECT_EQ(file.substr(128, 128), record_bytes(u));
  // The explicit length keeps the zero byte in the middle of the literal: count 2 in the low byte,
  // the flag in the high one.
  EXPECT_EQ(file.substr(125 + 128, 3), std::string("\x02\x00\x80", 3));
  EXPECT_EQ(file.substr(0, 128), record_bytes(named("A")));
  EXPECT_EQ(file.substr(256), record_bytes(named("C")));

  // A run that starts after it finds the packet in progress.
  user_settings() = UserSettings{};
  // The settings in memory were reset just before, so what is found now can only have come from
  // the file.
  ASSERT_EQ(load_user(), 2);
  EXPECT_TRUE(user_settings().rep_in_progress);
  EXPECT_EQ(user_settings().rep_replies_in, 2u);
  EXPECT_EQ(user_settings().last_rep_crc, 0x01020304u);
}

// Several nodes adding new callers at the same moment each get a record of
// their own.
TEST_F(UserFileTest, NodesAddingCallersAtOnceGetDistinctRecords) {
  constexpr int kNodes = 6;
  constexpr int kCallersEach = 8;
  std::string go = dir.file("GO");
  pid_t pids[kNodes];
  for (int node = 0; node < kNodes; ++node) {
    // Each node is a process with its own copy of the global state, so USERS.PEL is the only thing
    // they compete for.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The children wait here until the parent has forked them all and writes GO, so that their
      // first calls overlap.
      while (!std::filesystem::exists(go)) {
      }
      int failures = 0;
      for (int i = 0; i < kCallersEach; ++i) {
        std::string name = "Node" + std::to_string(node) + " Caller" + std::to_string(i);
        caller(name.c_str());
        int record = load_user();
        std::string file = users();
        // The size is tested first because substr throws when its start lies past the end. A name
        // other than the node's own means another node took the same record.
        if (file.size() < static_cast<size_t>(record) * 128 || file.substr((record - 1) * 128, name.size()) != name) {
          ++failures;
        }
      }
      // _exit ends the child without running the destructors and exit handlers it inherited from
      // the test process. The count is at most 8, so it fits an exit status.
      _exit(failures);
    }
    pids[node] = pid;
  }
  dir.write("GO", "");
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::string file = users();
  // 6 nodes with 8 callers each make 48 records, 6,144 bytes; a lost record would shorten the
  // file, and an overwritten one would leave fewer than 48 names.
  ASSERT_EQ(file.size(), static_cast<size_t>(kNodes * kCallersEach * 128));
  std::set<std::string> names;
  for (size_t off = 0; off < file.size(); off += 128) names.insert(file.c_str() + off);
  EXPECT_EQ(names.size(), static_cast<size_t>(kNodes * kCallersEach));
}

}  // namespace
}  // namespace session
