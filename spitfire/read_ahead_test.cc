// The scan's readers: headers through a read-ahead buffer, texts through a
// block window.
#include "spitfire/read_ahead.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

using testing::block;
using testing::BoardDir;
using testing::ptr_bytes;
using testing::PtrSpec;

std::string headers(int first, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    PtrSpec p;
    p.number = first + i;
    out += ptr_bytes(p);
  }
  return out;
}

void append(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// 600 records span three read-ahead buffers (256 records each).
TEST(HeaderReader, ReadsInOrderAcrossBuffersFromTheStartOffset) {
  BoardDir board;
  board.write("T.PTR", headers(1, 600) + std::string(100, '\x01'));  // and a partial record
  host::File f;
  ASSERT_TRUE(f.open(board.file("T.PTR"), host::OpenMode::kRead));
  HeaderReader reader;
  reader.start(&f, 5 * kHeaderRecordSize);
  MessageHeaderRecord h;
  for (int i = 5; i < 600; ++i) {
    ASSERT_TRUE(reader.next(&h)) << i;
    EXPECT_EQ(h.number, i + 1);
    EXPECT_EQ(reader.record_offset(), static_cast<int64_t>(i) * kHeaderRecordSize);
  }
  EXPECT_FALSE(reader.next(&h));
  EXPECT_EQ(f.tell(), 0);  // positioned reads only
}

// A record another node finishes after the reader met the end is read on
// the next call, from its first byte.
TEST(HeaderReader, SeesARecordCompletedAfterTheEnd) {
  BoardDir board;
  const std::string third = headers(3, 1);
  board.write("T.PTR", headers(1, 2) + third.substr(0, 100));
  host::File f;
  ASSERT_TRUE(f.open(board.file("T.PTR"), host::OpenMode::kRead));
  HeaderReader reader;
  reader.start(&f, 0);
  MessageHeaderRecord h;
  ASSERT_TRUE(reader.next(&h));
  ASSERT_TRUE(reader.next(&h));
  EXPECT_FALSE(reader.next(&h));
  append(board.file("T.PTR"), third.substr(100));
  ASSERT_TRUE(reader.next(&h));
  EXPECT_EQ(h.number, 3);
  EXPECT_EQ(reader.record_offset(), 2 * kHeaderRecordSize);
}

MessageHeaderRecord text_at(int first, int blocks) {
  MessageHeaderRecord h;
  h.first_block = static_cast<uint16_t>(first);
  h.block_count = static_cast<uint16_t>(blocks);
  return h;
}

// Texts in any order, across window edges, past the end and larger than
// the window come out as the one-off reader gives them.
TEST(TextReader, WindowGivesTheSameTextsAsSingleReads) {
  BoardDir board;
  std::string dat;
  for (int b = 0; b < 40; ++b) {
    const std::string text = b % 7 == 3 ? "\x01 " : std::string(1 + (b * 37) % 127, static_cast<char>('a' + b % 26));
    dat += block(text, b % 11 == 5 ? 200 : -1);
  }
  board.write("T.DAT", dat);
  host::File f;
  ASSERT_TRUE(f.open(board.file("T.DAT"), host::OpenMode::kRead));
  const struct {
    int first, blocks;
  } texts[] = {
      {0, 1}, {1, 3}, {4, 2}, {6, 5}, {2, 2}, {9, 9}, {30, 8}, {38, 5}, {45, 1}, {0, 40}, {10, 1}, {5, 0},
  };
  for (size_t window : {kReadAheadSize, size_t{3} * kTextBlockSize, size_t{kTextBlockSize}}) {
    TextReader reader(window);
    reader.start(&f);
    for (const auto& t : texts) {
      for (bool drop : {false, true}) {
        const MessageHeaderRecord h = text_at(t.first, t.blocks);
        std::string got(kMaxReadText, '\0'), want(kMaxReadText, '\0');
        got.resize(reader.read(h, reinterpret_cast<uint8_t*>(got.data()), got.size(), drop));
        want.resize(read_message_text(f, h, reinterpret_cast<uint8_t*>(want.data()), want.size(), drop));
        EXPECT_EQ(got, want) << "window " << window << " text " << t.first << "+" << t.blocks << " drop " << drop;
      }
    }
  }
}

TEST(TextReader, BlocksAppendedAfterTheEndAreReadWhenAskedFor) {
  BoardDir board;
  board.write("T.DAT", block("one") + block("two").substr(0, 60));
  host::File f;
  ASSERT_TRUE(f.open(board.file("T.DAT"), host::OpenMode::kRead));
  TextReader reader;
  reader.start(&f);
  uint8_t buffer[512];
  auto read = [&](int first, int blocks) {
    return std::string(reinterpret_cast<char*>(buffer),
                       reader.read(text_at(first, blocks), buffer, sizeof buffer, false));
  };
  EXPECT_EQ(read(0, 2), "one");
  append(board.file("T.DAT"), block("two").substr(60) + block("three"));
  EXPECT_EQ(read(0, 3), "onetwothree");
  EXPECT_EQ(read(2, 1), "three");
}

// Text cut at the buffer: a line-end pair in the last block read is not the
// message's last block and stays.
TEST(TextReader, OnlyTheMessagesOwnLastBlockIsDropped) {
  BoardDir board;
  board.write("T.DAT", block("abc") + block("\x01 ") + block("xyz"));
  host::File f;
  ASSERT_TRUE(f.open(board.file("T.DAT"), host::OpenMode::kRead));
  TextReader reader;
  reader.start(&f);
  uint8_t buffer[5];
  EXPECT_EQ(reader.read(text_at(0, 3), buffer, 5, true), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "abc\x01 ");
  EXPECT_EQ(reader.read(text_at(0, 2), buffer, 5, true), 3u);
}

}  // namespace
}  // namespace spitfire
