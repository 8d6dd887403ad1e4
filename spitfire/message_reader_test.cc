// Positioning by last-read number, text reading and the received flag.
#include <gtest/gtest.h>

#include <filesystem>

#include "spitfire/message_base.h"
#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

using testing::block;
using testing::BoardDir;
using testing::idx_bytes;
using testing::ptr_bytes;
using testing::PtrSpec;

// Writes idx as a new T.IDX, runs the search on it and returns the byte offset where the file is
// left. The search's own result goes to *has_records, so callers can check both.
int64_t position_after(BoardDir& board, const std::string& idx, int32_t value, bool* has_records) {
  board.write("T.IDX", idx);
  host::File f;
  // EXPECT, because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(f.open(board.file("T.IDX"), host::OpenMode::kRead));
  *has_records = find_first_after(f, value);
  return f.tell();
}

TEST(FindFirstAfter, PositionsAtTheFirstRecordAboveTheValue) {
  BoardDir board;
  const std::string idx = idx_bytes(3, 3) + idx_bytes(5, 3) + idx_bytes(9, 9) + idx_bytes(12, 9);
  // record is the index of the first record above value; times 16 it is the expected offset. For 4
  // the backward walk stops at number 3 in record 0, so the position is record 1, offset 16. For
  // 12 and 1000 it is the end of the file, and the result is still true because records exist.
  const struct {
    int32_t value;
    int64_t record;
  } cases[] = {
      {0, 0}, {-5, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {11, 3}, {12, 4}, {1000, 4},
  };
  for (const auto& c : cases) {
    bool has = false;
    EXPECT_EQ(position_after(board, idx, c.value, &has), c.record * 16) << c.value;
    EXPECT_TRUE(has);
  }
}

TEST(FindFirstAfter, EmptyFileHasNoRecords) {
  BoardDir board;
  // Starts as true so that the false has to come from the search.
  bool has = true;
  EXPECT_EQ(position_after(board, "", 0, &has), 0);
  EXPECT_FALSE(has);
  // Less than one record counts as empty too.
  EXPECT_EQ(position_after(board, std::string(15, '\x01'), 0, &has), 0);
  EXPECT_FALSE(has);
}

TEST(FindFirstAfter, PartialTrailingRecordIsNotARecord) {
  BoardDir board;
  bool has = false;
  // These 41 bytes hold two whole records. After value 2 the position is 32, the end of the whole
  // records, not the end of the file.
  const std::string idx = idx_bytes(1, 1) + idx_bytes(2, 2) + std::string(9, '\xFF');
  EXPECT_EQ(position_after(board, idx, 1, &has), 16);
  EXPECT_EQ(position_after(board, idx, 2, &has), 32);
}

TEST(FindFirstAfter, SearchesAcrossManyReadChunks) {
  BoardDir board;
  std::string idx;
  // Record i - 1 holds number 2i. The search reads back 4096 records at a time, so the steps begin
  // at records 5904, 1808 and 0. Value 12000 is found in the first step, 10000 in the second and 3
  // in the last; 0 passes through all three without a match.
  for (int i = 1; i <= 10000; ++i) idx += idx_bytes(i * 2, i * 2);
  const struct {
    int32_t value;
    int64_t record;
  } cases[] = {
      {0, 0}, {2, 1}, {3, 1}, {10000, 5000}, {12000, 6000}, {19999, 9999}, {20000, 10000},
  };
  for (const auto& c : cases) {
    bool has = false;
    EXPECT_EQ(position_after(board, idx, c.value, &has), c.record * 16) << c.value;
  }
}

class TextTest : public ::testing::Test {
 protected:
  // Writes dat as T.DAT and reads the given blocks through the overload that fills a caller's
  // buffer. The string is made at full capacity first and then cut to the count returned.
  std::string read(const std::string& dat, int first, int blocks, bool drop = false, size_t capacity = kMaxReadText) {
    board.write("T.DAT", dat);
    host::File f;
    EXPECT_TRUE(f.open(board.file("T.DAT"), host::OpenMode::kRead));
    MessageHeaderRecord h;
    h.first_block = static_cast<uint16_t>(first);
    h.block_count = static_cast<uint16_t>(blocks);
    std::string out(capacity, '\0');
    out.resize(read_message_text(f, h, reinterpret_cast<uint8_t*>(out.data()), capacity, drop));
    return out;
  }
  BoardDir board;
};

TEST_F(TextTest, CollectsTheUsedBytesOfConsecutiveBlocks) {
  // The blocks on either side, "old" and "zz", must not leak into a read of blocks 1 and 2.
  const std::string dat = block("old") + block(std::string(127, 'a')) + block("bc\x01 d") + block("zz");
  EXPECT_EQ(read(dat, 1, 2), std::string(127, 'a') + "bc\x01 d");
  // A message of no blocks returns before anything is read.
  EXPECT_EQ(read(dat, 0, 0), "");
}

TEST_F(TextTest, DamagedBlocksNeverReachOutsideTheBlock) {
  // Count 0 adds nothing; a count above 127 is the block's 127 bytes.
  const std::string dat = block("xyz", 0) + block(std::string(127, 'q'), 200) + block("end");
  EXPECT_EQ(read(dat, 0, 3), std::string(127, 'q') + "end");
}

TEST_F(TextTest, BlocksPastTheEndOfTheFileEndTheText) {
  const std::string dat = block("one") + block("two") + std::string(50, 'x');  // partial third block
  // The header asks for far more blocks than exist. The 50 bytes at the end are no whole block and
  // add nothing.
  EXPECT_EQ(read(dat, 1, 60000), "two");
  EXPECT_EQ(read(dat, 500, 3), "");
}

TEST_F(TextTest, TextIsLimitedToTheBuffer) {
  std::string dat;
  // 600 full blocks hold 76,200 characters, enough to fill kMaxReadText, and are more than one
  // read step of 128 blocks.
  for (int i = 0; i < 600; ++i) dat += block(std::string(127, static_cast<char>('a' + i % 26)));
  const std::string text = read(dat, 0, 600);
  EXPECT_EQ(text.size(), kMaxReadText);
  EXPECT_EQ(text.substr(0, 3), "aaa");
  // The limit may fall inside a block: ten characters of the first one are kept.
  EXPECT_EQ(read(dat, 0, 600, false, 10), "aaaaaaaaaa");
}

TEST_F(TextTest, NetworkReadDropsATrailingLineEndPair) {
  // With drop set, the last block is left out when it holds exactly two bytes and the first is 01.
  // Block 0 also ends in 01 and a space, but as part of a longer block, so that pair stays.
  const std::string dat = block("hello\x01 ") + block("\x01 ") + block("\x01xy") + block("\x01z");
  EXPECT_EQ(read(dat, 0, 2, true), "hello\x01 ");
  EXPECT_EQ(read(dat, 0, 2, false), "hello\x01 \x01 ");
  EXPECT_EQ(read(dat, 0, 3, true), "hello\x01 \x01 \x01xy");  // three bytes: kept
  EXPECT_EQ(read(dat, 2, 2, true), "\x01xy");                 // 01 and any second byte: dropped
  EXPECT_EQ(read(dat, 1, 1, true), "");
}

TEST(MarkReceived, WritesOneByteAndKeepsReading) {
  BoardDir board;
  PtrSpec a, b;
  b.number = 2;
  const std::string before = ptr_bytes(a) + ptr_bytes(b);
  board.write("T.PTR", before);
  {
    // The file object goes out of scope before the bytes on disk are compared.
    host::File f;
    ASSERT_TRUE(f.open(board.file("T.PTR"), host::OpenMode::kReadWrite));
    MessageHeaderRecord h;
    ASSERT_TRUE(read_header_record(f, &h));
    // mark_received() takes the offset where the record starts, here 0, writes inside it and then
    // moves to offset 256. That is why the next header read gives message 2.
    ASSERT_TRUE(mark_received(f, 0, &h));
    EXPECT_EQ(h.received_flag, 1);
    ASSERT_TRUE(read_header_record(f, &h));
    EXPECT_EQ(h.number, 2);
    // Nothing was appended: after two records the file ends.
    EXPECT_FALSE(read_header_record(f, &h));
  }
  std::string expected = before;
  // Offset 159 is the flag within the first record. The second record's flag, at 256 + 159 = 415,
  // has to stay unchanged.
  expected[159] = 1;
  EXPECT_EQ(board.read("T.PTR"), expected);
}

TEST(ReadHeaderRecord, PartialRecordIsNotRead) {
  BoardDir board;
  board.write("T.PTR", ptr_bytes(PtrSpec{}).substr(0, 200));
  host::File f;
  ASSERT_TRUE(f.open(board.file("T.PTR"), host::OpenMode::kRead));
  MessageHeaderRecord h;
  // The record is decoded only after a full 256 bytes, so 200 bytes leave h as it was.
  EXPECT_FALSE(read_header_record(f, &h));
}

TEST(OpenForReading, AMissingFileOpensNothing) {
  BoardDir board;
  board.write_base(2, "", "", "", "");
  MessageBaseFiles files;
  EXPECT_TRUE(open_for_reading(board.table(), 2, &files));
  std::filesystem::remove(board.file("SFMSG02.PTR"));
  // files still holds the base opened above, so the failed call must also leave nothing open from
  // before.
  EXPECT_FALSE(open_for_reading(board.table(), 2, &files));
  EXPECT_FALSE(files.dat.is_open());
  EXPECT_FALSE(files.idx.is_open());
}

}  // namespace
}  // namespace spitfire
