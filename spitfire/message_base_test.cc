// Base names and the caller's last-read pointers.
#include "spitfire/message_base.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "records/text_entries.h"
#include "spitfire/conference_table.h"
#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

using testing::BoardDir;
using testing::headers;
using testing::idx_bytes;
using testing::le32;

// The base number is padded to two digits and not cut at the upper end: 7 gives 07, 12 stays 12
// and 255 gives three digits. The names are composed as text from the prefix, so no such files
// have to exist here.
TEST(BaseName, OneLeadingZeroBelowTen) {
  BoardDir board;
  board.table().message_base_prefix = "C:\\SF\\MSGS\\SFMSG";
  const struct {
    int n;
    const char* name;
  } cases[] = {
      {1, "C:\\SF\\MSGS\\SFMSG01"},    {7, "C:\\SF\\MSGS\\SFMSG07"},    {9, "C:\\SF\\MSGS\\SFMSG09"},
      {10, "C:\\SF\\MSGS\\SFMSG10"},   {12, "C:\\SF\\MSGS\\SFMSG12"},   {100, "C:\\SF\\MSGS\\SFMSG100"},
      {120, "C:\\SF\\MSGS\\SFMSG120"}, {255, "C:\\SF\\MSGS\\SFMSG255"},
  };
  for (const auto& c : cases) EXPECT_EQ(base_name(board.table(), c.n), c.name) << c.n;
  // The extension is added as given, dot included, to the same name base_name() yields.
  EXPECT_EQ(base_file(board.table(), 7, ".LMR"), "C:\\SF\\MSGS\\SFMSG07.LMR");
}

// Pointer files are rows of four-byte values, one per caller record counted from 0. With
// caller_record 2 the caller's slot is the third value, at offset 8, which is why most pointer
// files below begin with two values that belong to other callers.
class LastReadTest : public ::testing::Test {
 protected:
  void SetUp() override { board.table().caller_record = 2; }
  BoardDir board;
};

TEST_F(LastReadTest, ReadsTheCallersSlotAndTheRange) {
  // read_last_read() takes the index into entries, from 0, while write_base(), open_for_reading()
  // and write_last_read() take the base number, from 1. Base 3 is therefore read through entry 2.
  board.write_base(3, "", headers(3), idx_bytes(5, 5) + idx_bytes(6, 5) + idx_bytes(90, 90),
                   le32(11) + le32(22) + le32(33) + le32(44));
  const SlotReport r = read_last_read(board.table(), 2);
  EXPECT_TRUE(r.last_read.ok());
  EXPECT_TRUE(r.index.ok());
  EXPECT_TRUE(slot_failure_lines(r).empty());
  const ConferenceEntry& e = board.table().entries[2];
  // Slot 2 holds 33. The range runs from the first index record's number, 5, to the last one's,
  // 90, whatever gaps lie between.
  EXPECT_EQ(e.last_read, 33);
  EXPECT_EQ(e.low_number, 5);
  EXPECT_EQ(e.high_number, 90);
  EXPECT_EQ(board.log(), "");
}

TEST_F(LastReadTest, PartialTrailingIndexRecordIsIgnored) {
  // Two whole index records and seven stray bytes make 39 bytes; 39 / 16 gives two records, so the
  // 7F bytes must not turn up as the highest number.
  board.write_base(1, "", headers(2), idx_bytes(5, 5) + idx_bytes(8, 8) + std::string(7, '\x7F'),
                   le32(0) + le32(0) + le32(6));
  read_last_read(board.table(), 0);
  EXPECT_EQ(board.table().entries[0].high_number, 8);
  EXPECT_EQ(board.table().entries[0].low_number, 5);
}

// An index record whose header is not (yet) written is no message: its
// number goes to the next message posted, so the range, and with it every
// pointer a caller can set, ends at the last complete message.
TEST_F(LastReadTest, RangeEndsAtTheLastMessageWithItsHeader) {
  // The index holds 5, 8 and 9 in each case; only the amount of header data changes. Three headers
  // reach 9, two reach 8, and with none there is no message, so the range is 0 to 0.
  const struct {
    // Up to 256 this is a number of whole headers, above that a size in bytes: 612 is two headers
    // of 256 and 100 bytes of a third, which must count as two.
    size_t headers;
    int32_t low, high;
  } cases[] = {
      {3, 5, 9}, {2, 5, 8}, {2 * 256 + 100, 5, 8}, {1, 5, 5}, {0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string ptr =
        c.headers > 256 ? headers(c.headers / 256) + std::string(c.headers % 256, '\1') : headers(c.headers);
    board.write_base(1, "", ptr, idx_bytes(5, 5) + idx_bytes(8, 8) + idx_bytes(9, 9), le32(0) + le32(0) + le32(6));
    ConferenceEntry& e = board.table().entries[0];
    // The entry is shared by the cases, so a range left by the one before could otherwise pass for
    // a fresh result.
    e.low_number = e.high_number = 0;
    read_last_read(board.table(), 0);
    EXPECT_EQ(e.low_number, c.low) << c.headers;
    EXPECT_EQ(e.high_number, c.high) << c.headers;
  }
}

// The scan reads the slot and the range through the base it has open: the
// same values and reports as opening the files by name.
TEST_F(LastReadTest, ThroughTheOpenBaseGivesTheSameAsByName) {
  // In turn: a complete base, a header cut after 100 bytes, no headers, and a caller's slot cut
  // after two bytes. The last one makes the reports themselves differ from success.
  const struct {
    std::string ptr, lmr;
  } cases[] = {
      {headers(3), le32(0) + le32(0) + le32(6)},
      {headers(2) + std::string(100, '\1'), le32(0) + le32(0) + le32(8)},
      {headers(0), le32(0) + le32(0) + le32(1)},
      {headers(3), le32(0) + le32(0) + "\x01\x02"},
  };
  for (const auto& c : cases) {
    // The single 7F byte leaves a partial index record in each case, which both ways of reading
    // have to ignore alike.
    board.write_base(1, "", c.ptr, idx_bytes(5, 5) + idx_bytes(8, 8) + idx_bytes(9, 9) + "\x7F", c.lmr);
    ConferenceEntry& e = board.table().entries[0];
    e = ConferenceEntry{};
    const SlotReport by_name = read_last_read(board.table(), 0);
    const ConferenceEntry expected = e;
    // Cleared again, so that the second read has to fill in the values itself instead of finding
    // those of the first.
    e = ConferenceEntry{};
    MessageBaseFiles base;
    ASSERT_TRUE(open_for_reading(board.table(), 1, &base));
    const SlotReport through_base = read_last_read(board.table(), 0, base);
    EXPECT_EQ(through_base.last_read.ok(), by_name.last_read.ok()) << c.ptr.size();
    EXPECT_EQ(through_base.index.ok(), by_name.index.ok()) << c.ptr.size();
    EXPECT_EQ(e.last_read, expected.last_read) << c.ptr.size();
    EXPECT_EQ(e.low_number, expected.low_number) << c.ptr.size();
    EXPECT_EQ(e.high_number, expected.high_number) << c.ptr.size();
  }
}

TEST_F(LastReadTest, ShortSlotReturnsThirteenAndGivesZero) {
  // The file is ten bytes long and the caller's slot needs offsets 8 to 11, so the read comes up
  // short after two bytes.
  board.write_base(1, "", headers(1), idx_bytes(1, 1), le32(7) + le32(8) + "\x01\x02");
  // A stale pointer must not survive a failed read: it becomes 0.
  board.table().entries[0].last_read = 99;
  const SlotReport r = read_last_read(board.table(), 0);
  EXPECT_EQ(board.table().entries[0].last_read, 0);
  // The range comes from the index and is still filled in when the slot fails.
  EXPECT_EQ(board.table().entries[0].high_number, 1);
  EXPECT_EQ(r.last_read.entry(), records::kTextLastReadUnread);
  // The line for a short slot is the text alone, without the conference number that the lines for
  // unopened files carry.
  EXPECT_EQ(slot_failure_lines(r), std::vector<std::string>{"TEXT13"});
  EXPECT_EQ(board.log(), "");
}

TEST_F(LastReadTest, MissingFilesAreNamedWithTheConferenceNumber) {
  board.write_base(12, "", "", "", "");
  std::filesystem::remove(board.file("SFMSG12.LMR"));
  std::filesystem::remove(board.file("SFMSG12.IDX"));
  ConferenceEntry& e = board.table().entries[11];
  // Values other than 0 show what each failure does: a missing pointer file sets last_read to 0,
  // while a missing index leaves the old range as it was.
  e.last_read = 5;
  e.low_number = 3;
  e.high_number = 4;
  const SlotReport r = read_last_read(board.table(), 11);
  EXPECT_EQ(e.last_read, 0);
  EXPECT_EQ(e.low_number, 3);
  EXPECT_EQ(e.high_number, 4);
  EXPECT_EQ(r.last_read.entry(), records::kTextLastReadUnopened);
  EXPECT_EQ(r.index.entry(), records::kTextBaseFilesUnopened);
  // Text number and conference number run together: TEXT12 then 12, TEXT14 then 12. The slot's
  // line comes before the index's.
  EXPECT_EQ(slot_failure_lines(r), (std::vector<std::string>{"TEXT1212", "TEXT1412"}));
  EXPECT_EQ(r.last_read.path(), board.file("SFMSG12.LMR"));
  EXPECT_EQ(r.last_read.error(), ENOENT);
  EXPECT_EQ(r.index.path(), board.file("SFMSG12.IDX"));
  EXPECT_EQ(r.index.error(), ENOENT);
  EXPECT_EQ(board.log(), "");
}

TEST_F(LastReadTest, EmptyIndexLeavesTheRangeAtZero) {
  board.write_base(1, "", "", "", le32(0) + le32(0) + le32(0));
  read_last_read(board.table(), 0);
  EXPECT_EQ(board.table().entries[0].high_number, 0);
  EXPECT_EQ(board.table().entries[0].low_number, 0);
  EXPECT_EQ(board.log(), "");
}

TEST_F(LastReadTest, WriteRewritesOnlyTheCallersSlot) {
  board.write_base(4, "", "", "", le32(1) + le32(2) + le32(3) + le32(4));
  // The value has four different bytes, so a wrong byte order or a write of the wrong width would
  // show in the comparison.
  EXPECT_TRUE(write_last_read(board.table(), 4, 0x01020304).last_read.ok());
  EXPECT_EQ(board.read("SFMSG04.LMR"), le32(1) + le32(2) + le32(0x01020304) + le32(4));
}

TEST_F(LastReadTest, WritePastTheEndExtendsTheFile) {
  // Slot 3 starts at offset 12 of a file that is four bytes long. The file grows to 16 bytes and
  // the skipped slots 1 and 2 must read as 0.
  board.table().caller_record = 3;
  board.write_base(4, "", "", "", le32(1));
  EXPECT_TRUE(write_last_read(board.table(), 4, 9).last_read.ok());
  EXPECT_EQ(board.read("SFMSG04.LMR"), le32(1) + le32(0) + le32(0) + le32(9));
}

TEST_F(LastReadTest, WriteNeverCreatesTheFile) {
  // Base 5 was not written. A missing pointer file is reported here with the base files' entry,
  // not with kTextLastReadUnopened as when reading.
  const SlotReport r = write_last_read(board.table(), 5, 77);
  EXPECT_EQ(r.last_read.entry(), records::kTextBaseFilesUnopened);
  EXPECT_EQ(slot_failure_lines(r), std::vector<std::string>{"TEXT145"});
  EXPECT_FALSE(std::filesystem::exists(board.file("SFMSG05.LMR")));
  EXPECT_EQ(board.log(), "");
}

TEST_F(LastReadTest, LoadAllPointersCoversEveryConference) {
  // Three bases exist, but the third lies past the count, so its entry must keep 0 although its
  // files could be read.
  board.table().conference_count = 2;
  board.write_base(1, "", headers(2), idx_bytes(1, 1) + idx_bytes(2, 2), le32(0) + le32(0) + le32(1));
  board.write_base(2, "", headers(1), idx_bytes(10, 10), le32(0) + le32(0) + le32(10));
  board.write_base(3, "", headers(1), idx_bytes(30, 30), le32(0) + le32(0) + le32(30));
  // Only the pointer file goes. Conference 2 is reported as failed, yet its range still comes from
  // the index, giving 10 below.
  std::filesystem::remove(board.file("SFMSG02.LMR"));
  const std::vector<SlotReport> failed = load_all_pointers(board.table());
  // This has to be an ASSERT, since the next lines use failed[0].
  ASSERT_EQ(failed.size(), 1u);  // only those that failed, by conference
  // The report carries the conference number, from 1; its entry is entries[1].
  EXPECT_EQ(failed[0].conference, 2);
  EXPECT_EQ(failed[0].last_read.entry(), records::kTextLastReadUnopened);
  EXPECT_EQ(board.table().entries[0].last_read, 1);
  EXPECT_EQ(board.table().entries[0].high_number, 2);
  EXPECT_EQ(board.table().entries[1].last_read, 0);
  EXPECT_EQ(board.table().entries[1].high_number, 10);
  EXPECT_EQ(board.table().entries[2].last_read, 0);  // past conference_count
}

}  // namespace
}  // namespace spitfire
