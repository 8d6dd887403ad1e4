/*
 * Checks which conferences save_pointers and save_all_pointers store, and the bytes and failure
 * handling of write_pointer_file. The fixture builds a table of four conferences by hand, with
 * plain .LMR files filled with a known pattern, so each test sets the pointers it needs, makes one
 * call and compares files, table and log. Message numbers need not exist, since no .IDX files are
 * written.
 */
#include "dialogs/pointers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/pointer_file.h"
#include "host/env.h"
#include "host/testing/fake_env.h"
#include "host/testing/le_bytes.h"
#include "host/testing/temp_dir.h"
#include "host/write_fault.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "services/text_table_test_fixture.h"
#include "spitfire/conference_table.h"

namespace dialogs {
namespace {

constexpr int kRecord = 2;

// A missing file reads as an empty string, so a test that expects text fails in its comparison.
std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}
using host::testing::get32;

class Pointers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("work"));
    ASSERT_TRUE(services::testing::load_numbered_text_table(dir.path()));
    records::config_defaults(config);
    config.loaded = true;
    std::snprintf(config.setting[records::kBbsId], records::kSettingSize, "MYBBS");
    std::snprintf(config.setting[records::kLog], records::kSettingSize, "%s", dir.file("LOG").c_str());
    services::set_log_file(dir.file("LOG"));
    run.home_dir = dir.path();
    run.work_dir = dir.file("work/");
    spitfire::ConferenceTable& t = table;
    t = spitfire::ConferenceTable{};
    t.message_base_prefix = dir.file("SFMSG");
    t.caller_record = kRecord;
    t.conference_count = 4;
    // Conference 2 is not readable; 4 is readable but has no .LMR file.
    for (int n : {1, 3, 4}) std::snprintf(t.entries[n - 1].name, 41, "Conf %d", n);
    // Records 0 to 3 get a slot each, 4 * (2 + 2) = 16 bytes, so the caller's slot 2 has a
    // neighbour on both sides. A slot that still reads 0x11111111 was not written.
    for (int n : {1, 2, 3}) write_all(lmr(n), std::string(4 * (kRecord + 2), '\x11'));
  }
  std::string lmr(int n) { return dir.file("SFMSG0" + std::to_string(n) + ".LMR"); }
  // The caller's long starts at byte 4 * 2 = 8.
  int32_t stored(int n) { return get32(read_all(lmr(n)), 4 * kRecord); }

  // The log path is set outside the fixture and points into this test's folder, so it must not
  // stay in force for later tests.
  void TearDown() override { services::set_log_file(""); }
  host::testing::TempDir dir;
  records::DoorConfig config;
  records::RunState run;
  records::UserSettings settings;
  spitfire::ConferenceTable table;
};

TEST_F(Pointers, SaveSelectedOnly) {
  spitfire::ConferenceTable& t = table;
  records::set_scan_mode(settings, 1, 1);
  records::set_scan_mode(settings, 3, 0);  // deselected
  t.entries[0].new_pointer = 40;
  t.entries[1].new_pointer = 50;  // not readable
  t.entries[2].new_pointer = 60;
  save_pointers(t, settings);
  EXPECT_EQ(stored(1), 40);
  EXPECT_EQ(t.entries[0].last_read, 40);
  EXPECT_EQ(stored(2), 0x11111111);
  EXPECT_EQ(stored(3), 0x11111111);
  EXPECT_EQ(t.entries[2].last_read, 0);
  // The neighbouring slots are left alone.
  EXPECT_EQ(get32(read_all(lmr(1)), 4 * (kRecord - 1)), 0x11111111);
  EXPECT_EQ(get32(read_all(lmr(1)), 4 * (kRecord + 1)), 0x11111111);
}

TEST_F(Pointers, SaveAllButNeverZero) {
  spitfire::ConferenceTable& t = table;
  // With 0 the conference is passed over although it is readable, so its slot keeps the pattern.
  t.entries[0].new_pointer = 0;
  t.entries[2].new_pointer = 7;
  t.entries[3].new_pointer = 9;  // .LMR missing: reported, table unchanged
  save_all_pointers(t);
  EXPECT_EQ(stored(1), 0x11111111);
  EXPECT_EQ(stored(3), 7);
  EXPECT_EQ(t.entries[2].last_read, 7);
  // Saving must not create the file that was missing.
  EXPECT_FALSE(std::filesystem::exists(dir.file("SFMSG04.LMR")));
  // The base returns the failure; saving the pointers reports it.
  EXPECT_EQ(read_all(dir.file("LOG")), "TEXT144\r\n");
}

TEST_F(Pointers, PointerFileHoldsEveryConference) {
  spitfire::ConferenceTable& t = table;
  // 258 is 0x0102, so the low byte 02 comes first and 01 second; -1 below becomes four FF bytes.
  // Conference 4 was given no last_read and is written as 0.
  t.entries[0].last_read = 258;
  t.entries[1].last_read = 99;  // not readable: written as 0
  t.entries[2].last_read = -1;
  write_pointer_file(t, config, run);
  // The length 16 is passed because the expected bytes contain zeros, and a string built from the
  // literal alone would end at the first one.
  EXPECT_EQ(read_all(dir.file("work/MYBBS.PNT")), std::string("\x02\x01\0\0"
                                                              "\0\0\0\0"
                                                              "\xFF\xFF\xFF\xFF"
                                                              "\0\0\0\0",
                                                              16));
}

TEST_F(Pointers, PointerFileThatCannotBeCreated) {
  // The folder does not exist, so the open itself fails and nothing has been written.
  run.work_dir = dir.file("no/such/dir/");
  EXPECT_FALSE(write_pointer_file(table, config, run));
  EXPECT_NE(read_all(dir.file("LOG")).find("TEXT6"), std::string::npos);
}

// A full disk part-way: no cut pointer file is left to go into a packet.
TEST_F(Pointers, PointerFileCutByAFullDiskIsRemoved) {
  host::testing::FakeEnv env;
  host::ScopedEnv installed(&env);
  env.write_faults().arm({"MYBBS.PNT", 6, host::WriteFault::Action::kNoSpace});
  // Here the file is created and the write fails afterwards, so this takes the later branch of
  // write_pointer_file, which closes and removes the file before it reports the same text.
  const bool written = write_pointer_file(table, config, run);
  env.write_faults().clear();
  EXPECT_FALSE(written);
  EXPECT_FALSE(std::filesystem::exists(dir.file("work/MYBBS.PNT")));
  EXPECT_NE(read_all(dir.file("LOG")).find("TEXT6"), std::string::npos);
}

}  // namespace
}  // namespace dialogs
