// USERS.PEL as the run finds, adds and stores the caller's record in it.
#include "door/user_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "doorio/doorio.h"
#include "host/testing/temp_dir.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "services/user_record.h"
#include "spitfire/conference_table.h"

namespace door {
namespace {

using records::config_defaults;
using records::UserSettings;
using records::UserState;
using services::UserRecordWriter;

// The record as it stands on disk, so tests can build a USERS.PEL by joining records and compare
// places in it byte by byte.
std::string record_bytes(const UserSettings& u) {
  uint8_t buf[records::kUserRecordSize];
  encode_user(u, buf);
  return std::string(reinterpret_cast<char*>(buf), records::kUserRecordSize);
}

// A record with the given name and otherwise the defaults of UserSettings.
UserSettings named(const char* name) {
  UserSettings u;
  std::strncpy(u.caller_name, name, sizeof u.caller_name - 1);
  return u;
}

// Gives each test its own home directory, configuration and caller record, and runs load_user and
// save_user on them. The session is the exception: it belongs to the process, so the caller's name
// outlives a test and SetUp sets it anew.
class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.home_dir = dir.path();
    config_defaults(config);
    caller("First Caller");
  }
  static void caller(const char* name) {
    doorio::DoorSession& s = doorio::door_records().session;
    // strncpy fills the rest with zeros, so a short name such as "Bob" leaves nothing of a longer
    // one set before.
    std::strncpy(s.user_name, name, sizeof s.user_name - 1);
  }
  std::string users() const { return dir.read("USERS.PEL"); }
  // Returns the record number, counted from 1; the record itself lands in settings and its place
  // in state.
  int load() { return load_user(doorio::door_records().session, config, run, settings, state, conferences); }
  void save() { save_user(run, settings, state); }
  // The writer of the caller's record as load left it.
  UserRecordWriter writer() const { return UserRecordWriter(services::users_path(run.home_dir), state.user_record); }
  host::testing::TempDir dir;
  records::DoorConfig config;
  records::RunState run;  // HomeDir dir
  UserSettings settings;  // the caller's record as the run holds it
  UserState state;
  spitfire::ConferenceTable conferences;  // not loaded: a new caller's pointers come from its ranges
};

TEST_F(UserFileTest, FirstCallCreatesRecordOne) {
  // No file exists yet: it is created, no full record is counted, and the caller gets number 0 +
  // 1.
  EXPECT_EQ(load(), 1);
  std::string file = users();
  ASSERT_EQ(file.size(), 128u);
  // Twelve letters and the terminating zero.
  EXPECT_EQ(file.substr(0, 13), std::string("First Caller") + '\0');
  const UserSettings& u = settings;
  EXPECT_EQ(u.protocol_key, ' ');
  EXPECT_EQ(u.pack_format, '1');
  EXPECT_EQ(u.max_per_conference, 200);
  EXPECT_TRUE(include_welcome(u) && include_goodbye(u) && include_own(u));
  EXPECT_FALSE(state.network_user);
  // The stamp comes from the running clock, so its digits can be checked but not their value.
  for (char c : std::string(u.last_packet_date, 6)) EXPECT_TRUE(c >= '0' && c <= '9');
}

TEST_F(UserFileTest, FoundIgnoringCaseWithNetworks) {
  UserSettings stored = named("JOHN DOE");
  stored.qwk_count = 7;
  set_network_bit(stored, 3, true);
  set_network_bit(stored, 16, true);
  // The caller is stored second and in capitals, while the session has mixed case; the search must
  // pass the first record and ignore case.
  dir.write("USERS.PEL", record_bytes(named("SOMEONE ELSE")) + record_bytes(stored));
  caller("John Doe");
  EXPECT_EQ(load(), 2);
  EXPECT_EQ(settings.qwk_count, 7);
  EXPECT_TRUE(state.network_user);
  EXPECT_TRUE(state.network_member[3]);
  EXPECT_TRUE(state.network_member[16]);
  EXPECT_FALSE(state.network_member[4]);
  EXPECT_EQ(users().size(), 256u);  // nothing added
}

TEST_F(UserFileTest, PartialRecordIsOverwrittenByANewCaller) {
  std::string first = record_bytes(named("ALICE"));
  // 178 bytes hold one full record and 50 bytes of another. Only the full one is counted, so Bob
  // becomes record 2 at offset 128 and his 128 bytes cover the remainder, which makes 256.
  dir.write("USERS.PEL", first + std::string(50, 'x'));
  caller("Bob");
  EXPECT_EQ(load(), 2);
  std::string file = users();
  ASSERT_EQ(file.size(), 256u);
  EXPECT_EQ(file.substr(0, 128), first);
  EXPECT_EQ(file.substr(128, 4), std::string("Bob") + '\0');
}

TEST_F(UserFileTest, DefaultConferencesStartTenBeforeTheNewest) {
  // 300 lies outside 1 to 255 and has to be skipped without disturbing the others.
  parse_config_text(config, "FORCED=1\nDEFAULT=2,3,4,5,300\n");
  // Conference (from 1), its lowest and highest message, the pointer a new
  // caller gets: the ten newest, or the whole of a smaller base.
  const struct {
    int conference;
    // The pointer is the larger of high - 10 and low - 1, but at least 0. For 1 to 100 that is 90;
    // for 5 to 12 it is 4, as 2 would lie before the base; for 3 to 13 it is 3; the empty base
    // gives -1 and so 0.
    int32_t low, high, pointer;
  } cases[] = {{1, 1, 100, 90}, {2, 5, 12, 4}, {3, 0, 0, 0}, {4, 1, 10, 0}, {5, 3, 13, 3}};
  auto& t = conferences;
  for (const auto& c : cases) {
    // Conferences count from 1, the entries from 0.
    t.entries[c.conference - 1].low_number = c.low;
    t.entries[c.conference - 1].high_number = c.high;
  }
  load();
  const UserSettings& u = settings;
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(get_scan_mode(u, n), 1) << n;
  // Also catches a 300 that wrapped round to 44.
  for (int n = 6; n <= 256; ++n) ASSERT_EQ(get_scan_mode(u, n), 0) << n;
  for (const auto& c : cases) EXPECT_EQ(t.entries[c.conference - 1].last_read, c.pointer) << c.conference;
}

TEST_F(UserFileTest, SaveWritesTheRecordInPlace) {
  // The caller stands between two others, so a write at the wrong offset would damage a neighbour
  // or miss his place.
  dir.write("USERS.PEL", record_bytes(named("A")) + record_bytes(named("First Caller")) + record_bytes(named("C")));
  ASSERT_EQ(load(), 2);
  settings.option_d |= 2;
  settings.qwk_count = 12;
  save();
  std::string file = users();
  ASSERT_EQ(file.size(), 384u);
  UserSettings back;
  // Record 2 starts at offset 128.
  decode_user(reinterpret_cast<const uint8_t*>(file.data() + 128), &back);
  EXPECT_EQ(back.qwk_count, 12);
  EXPECT_EQ(back.option_d, 2);
  EXPECT_EQ(file.substr(256, 2), std::string("C") + '\0');
}

TEST_F(UserFileTest, SaveAfterTheFileVanishedKeepsTheRunsChanges) {
  dir.write("USERS.PEL", record_bytes(named("A")) + record_bytes(named("First Caller")));
  ASSERT_EQ(load(), 2);
  settings.option_d |= 2;
  settings.protocol_key = 'Z';
  // With the file gone, the record number 2 kept in state no longer points anywhere, so save has
  // to create the file and search by name.
  std::filesystem::remove(dir.file("USERS.PEL"));
  save();
  std::string file = users();
  // Just the caller's record comes back; the other one was never held by the run. He moves from
  // number 2 to 1, and state has to follow.
  ASSERT_EQ(file.size(), 128u);
  UserSettings back;
  decode_user(reinterpret_cast<const uint8_t*>(file.data()), &back);
  EXPECT_STREQ(back.caller_name, "First Caller");
  EXPECT_EQ(back.option_d, 2);
  EXPECT_EQ(back.protocol_key, 'Z');
  EXPECT_EQ(state.user_record, 1);
}

// The record written in the middle of the run goes to the caller's place
// and nowhere else; the rest of the file is left as it is.
TEST_F(UserFileTest, WriterStoresTheRecordInPlaceDuringTheRun) {
  dir.write("USERS.PEL", record_bytes(named("A")) + record_bytes(named("First Caller")) + record_bytes(named("C")));
  // Made before load has placed the caller, so it has no record to write to.
  UserRecordWriter early = writer();
  EXPECT_FALSE(early.open()) << "no record placed yet";
  ASSERT_EQ(load(), 2);
  UserRecordWriter w = writer();
  ASSERT_TRUE(w.open());
  UserSettings& u = settings;
  u.last_rep_crc = 0x01020304;
  u.rep_in_progress = true;
  // Repeated stores through one open writer must land on the same record; the last one leaves the
  // count at 2.
  for (uint32_t in = 0; in <= 2; ++in) {
    u.rep_replies_in = in;
    ASSERT_TRUE(w.store(u));
  }
  w.close();
  const std::string file = users();
  ASSERT_EQ(file.size(), 384u);
  EXPECT_EQ(file.substr(128, 128), record_bytes(u));
  // The last three bytes of the record: the count 2 with its low byte first, and rep_in_progress
  // as the top bit of the final byte. The length is given because the string contains a zero byte.
  EXPECT_EQ(file.substr(125 + 128, 3), std::string("\x02\x00\x80", 3));
  EXPECT_EQ(file.substr(0, 128), record_bytes(named("A")));
  EXPECT_EQ(file.substr(256), record_bytes(named("C")));

  // A run that starts after it finds the packet in progress.
  settings = UserSettings{};
  // The settings were emptied first, so the values checked below can only come from the file.
  ASSERT_EQ(load(), 2);
  EXPECT_TRUE(settings.rep_in_progress);
  EXPECT_EQ(settings.rep_replies_in, 2u);
  EXPECT_EQ(settings.last_rep_crc, 0x01020304u);
}

// Several nodes adding new callers at the same moment each get a record of
// their own.
TEST_F(UserFileTest, NodesAddingCallersAtOnceGetDistinctRecords) {
  constexpr int kNodes = 6;
  constexpr int kCallersEach = 8;
  // The starting signal: the children wait for this file, so that their first loads fall together
  // instead of following the order of the forks.
  std::string go = dir.file("GO");
  pid_t pids[kNodes];
  for (int node = 0; node < kNodes; ++node) {
    // A child has its own copy of the fixture's memory and shares the directory with the others,
    // as separate nodes would.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      while (!std::filesystem::exists(go)) {
      }
      int failures = 0;
      for (int i = 0; i < kCallersEach; ++i) {
        std::string name = "Node" + std::to_string(node) + " Caller" + std::to_string(i);
        caller(name.c_str());
        int record = load();
        std::string file = users();
        // The lock is released by now and other nodes may have added records, so the file may be
        // longer than this record's end but not shorter. The name must stand at the place that
        // load returned.
        if (file.size() < static_cast<size_t>(record) * 128 || file.substr((record - 1) * 128, name.size()) != name) {
          ++failures;
        }
      }
      // Ends the child here, without the exit handlers inherited from the test process and without
      // going on into the parent's part. At most 8 failures fit easily into an exit status.
      _exit(failures);
    }
    pids[node] = pid;
  }
  // Written only after the last fork, when every child exists.
  dir.write("GO", "");
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::string file = users();
  // Six nodes with eight callers make 48 records; a smaller file would mean that two callers were
  // given one number.
  ASSERT_EQ(file.size(), static_cast<size_t>(kNodes * kCallersEach * 128));
  std::set<std::string> names;
  // Reads each name up to its terminating zero; the set drops duplicates, so 48 names prove that
  // no record was stored twice or overwritten.
  for (size_t off = 0; off < file.size(); off += 128) names.insert(file.c_str() + off);
  EXPECT_EQ(names.size(), static_cast<size_t>(kNodes * kCallersEach));
}

}  // namespace
}  // namespace door
