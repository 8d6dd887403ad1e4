/*
 * Runs read_pointer_file on small message-base files in a temporary folder and checks both the
 * stored .LMR numbers and the table in memory. SetUp writes three bases and a table that does not
 * yet hold their message ranges; a test puts a pointer file into the work folder with send, calls
 * the reader and fetches the caller's stored number with slot. Reported texts are looked for in
 * CALLERS.TMP.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialogs/pointer_file.h"
#include "host/testing/le_bytes.h"
#include "host/testing/temp_dir.h"
#include "records/config.h"
#include "records/run_state.h"
#include "services/report.h"
#include "services/text_table_test_fixture.h"
#include "spitfire/conference_table.h"

namespace dialogs {
namespace {

using host::testing::get32;
using host::testing::le32;

// Three conferences with messages 10-40, 5-8 and none; the caller (record 1)
// has read up to 20, 6 and 0; conference 2 is not readable.
class PointerFileReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records::config_defaults(config);
    std::snprintf(config.setting[records::kBbsId], records::kSettingSize, "MYBBS");
    services::set_log_file("");
    std::filesystem::create_directories(dir.path() + "work");
    run = records::RunState();
    run.work_dir = dir.path() + "work/";
    ASSERT_TRUE(services::testing::load_numbered_text_table(dir.path()));
    services::set_caller_log_path(dir.file("CALLERS.TMP"));

    spitfire::ConferenceTable& t = table;
    t = spitfire::ConferenceTable();
    t.conference_count = 3;
    t.message_base_prefix = dir.path() + "SFMSG";
    t.caller_record = 1;
    t.loaded = true;
    std::snprintf(t.entries[0].name, sizeof t.entries[0].name, "One");
    std::snprintf(t.entries[2].name, sizeof t.entries[2].name, "Three");
    write_base(1, {10, 20, 40}, 20);
    write_base(2, {5, 8}, 6);
    write_base(3, {}, 0);
    // An earlier scan that was never downloaded left new pointers behind.
    for (auto& e : t.entries) e.new_pointer = 999;
  }
  // Each message takes 16 bytes of .IDX, its number in the last two longs, and 256 bytes of .PTR,
  // so {10, 20, 40} gives 48 and 768 bytes. The .LMR holds one long per user record: the caller's
  // lies between the marks 77 and 88, which show whether a write strayed.
  void write_base(int n, std::initializer_list<int> numbers, int32_t last_read) {
    std::string idx;
    for (int m : numbers) idx += le32(0) + le32(0) + le32(m) + le32(m);
    std::string base = dir.path() + "SFMSG0" + std::to_string(n);
    dir.write("SFMSG0" + std::to_string(n) + ".IDX", idx);
    dir.write("SFMSG0" + std::to_string(n) + ".PTR", std::string(idx.size() / 16 * 256, '\0'));
    dir.write("SFMSG0" + std::to_string(n) + ".LMR", le32(77) + le32(last_read) + le32(88));
  }
  // The caller is record 1, so the slot starts at byte 4 * 1 = 4.
  int32_t slot(int n) { return get32(dir.read("SFMSG0" + std::to_string(n) + ".LMR"), 4); }
  void send(const std::string& bytes) { dir.write("work/MYBBS.PNT", bytes); }

  host::testing::TempDir dir;
  records::DoorConfig config;
  records::RunState run;
  spitfire::ConferenceTable table;
};

TEST_F(PointerFileReadTest, ValuesAreBroughtIntoEachRange) {
  struct Case {
    std::string file;
    int32_t one;
    int32_t two;
    int32_t three;
  };
  const Case cases[] = {
      {le32(30) + le32(7) + le32(0), 30, 6, 0},
      {le32(99) + le32(7) + le32(0), 40, 6, 0},                // above the highest
      {le32(2) + le32(7) + le32(0), 10, 6, 0},                 // below the lowest
      {le32(-5) + le32(7) + le32(3), 10, 6, 0},                // empty base: stays 0
      {le32(30), 30, 6, 0},                                    // shorter than the table
      {le32(30) + std::string("\x01\x02", 2), 30, 6, 0},       // a piece of a value
      {le32(30) + le32(7) + le32(0) + le32(12345), 30, 6, 0},  // longer: the rest ignored
      {"", 20, 6, 0},
  };
  for (const Case& c : cases) {
    // Each case must start from stored pointers 20, 6 and 0 and from new_pointer 999. The 999
    // matters for short files: if the reader did not first replace it with the loaded value, the
    // empty file would store 999 for conference 1 instead of 20.
    SetUp();
    send(c.file);
    read_pointer_file(table, config, run);
    EXPECT_EQ(slot(1), c.one) << c.file.size();
    EXPECT_EQ(slot(2), c.two) << c.file.size();  // not readable: never changed
    EXPECT_EQ(slot(3), c.three) << c.file.size();
    EXPECT_EQ(spitfire::conference(table, 1)->last_read, c.one);
    // The caller's neighbours' slots are untouched.
    EXPECT_EQ(get32(dir.read("SFMSG01.LMR"), 0), 77);
    EXPECT_EQ(get32(dir.read("SFMSG01.LMR"), 8), 88);
  }
}

TEST_F(PointerFileReadTest, MissingFileReportsAndChangesNothing) {
  read_pointer_file(table, config, run);
  EXPECT_NE(dir.read("CALLERS.TMP").find("TEXT7"), std::string::npos);
  // An unopened file makes the reader return before save_all_pointers, so the slot keeps what
  // write_base put there.
  EXPECT_EQ(slot(1), 20);
  EXPECT_EQ(spitfire::conference(table, 1)->last_read, 20);  // reloaded all the same
  EXPECT_EQ(spitfire::conference(table, 1)->high_number, 40);
}

}  // namespace
}  // namespace dialogs
