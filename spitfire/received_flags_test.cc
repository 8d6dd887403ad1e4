// Received flags written by the flag writer's thread: one byte of each
// marked record and nothing else, also after the scan closed the file.
#include "spitfire/received_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "spitfire/read_ahead.h"
#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

using testing::BoardDir;
using testing::ptr_bytes;
using testing::PtrSpec;

std::string headers(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    PtrSpec p;
    p.number = i + 1;
    out += ptr_bytes(p);
  }
  return out;
}

std::string with_flags(std::string ptr, const std::vector<int>& marked) {
  for (int i : marked) ptr[static_cast<size_t>(i) * kHeaderRecordSize + kReceivedOffset] = 1;
  return ptr;
}

struct FlagCase {
  const char* what;
  int records;
  std::vector<int> marked;
};

// The records are marked as the header reader meets them, and the file is
// closed at once, as the scan closes a conference's base before its flags
// are written.
TEST(ReceivedFlagWriter, WritesTheFlagOfEveryMarkedRecord) {
  std::vector<int> every_third;
  for (int i = 0; i < 900; i += 3) every_third.push_back(i);
  const FlagCase cases[] = {
      {"none", 3, {}},
      {"around a read-ahead edge", 300, {0, 254, 255, 256, 299}},
      {"more than a batch", 900, every_third},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.what);
    BoardDir board;
    const std::string before = headers(c.records);
    board.write("T.PTR", before);
    ReceivedFlagWriter writer;
    {
      host::File f;
      ASSERT_TRUE(f.open(board.file("T.PTR"), host::OpenMode::kReadWrite));
      HeaderReader reader;
      reader.start(&f, 0);
      ASSERT_TRUE(writer.start(f));
      MessageHeaderRecord h;
      for (int i = 0; reader.next(&h); ++i) {
        if (std::find(c.marked.begin(), c.marked.end(), i) != c.marked.end()) writer.mark(reader.record_offset());
      }
      writer.end_file();
    }
    EXPECT_TRUE(writer.finish());
    EXPECT_EQ(board.read("T.PTR"), with_flags(before, c.marked));
  }
}

// Two files in turn, the second started before the first one's flags are
// written; each gets its own.
TEST(ReceivedFlagWriter, KeepsTheFlagsOfEachFileApart) {
  BoardDir board;
  const std::string before = headers(4);
  board.write("A.PTR", before);
  board.write("B.PTR", before);
  ReceivedFlagWriter writer;
  host::File a, b;
  ASSERT_TRUE(a.open(board.file("A.PTR"), host::OpenMode::kReadWrite));
  ASSERT_TRUE(b.open(board.file("B.PTR"), host::OpenMode::kReadWrite));
  ASSERT_TRUE(writer.start(a));
  writer.mark(0);
  writer.mark(3 * kHeaderRecordSize);
  ASSERT_TRUE(writer.start(b));
  writer.mark(kHeaderRecordSize);
  EXPECT_TRUE(writer.finish());
  EXPECT_EQ(board.read("A.PTR"), with_flags(before, {0, 3}));
  EXPECT_EQ(board.read("B.PTR"), with_flags(before, {1}));
}

// A write that fails is reported by finish, once; the writer goes on with
// the next file.
TEST(ReceivedFlagWriter, FinishReportsAFailedWrite) {
  BoardDir board;
  const std::string before = headers(2);
  board.write("R.PTR", before);
  board.write("W.PTR", before);
  ReceivedFlagWriter writer;
  host::File read_only, writable, closed;
  ASSERT_TRUE(read_only.open(board.file("R.PTR"), host::OpenMode::kRead));
  ASSERT_TRUE(writable.open(board.file("W.PTR"), host::OpenMode::kReadWrite));
  ASSERT_TRUE(writer.start(read_only));
  writer.mark(0);
  EXPECT_FALSE(writer.finish());
  EXPECT_EQ(board.read("R.PTR"), before);
  EXPECT_FALSE(writer.start(closed));
  writer.mark(0);  // dropped: there is no file to write it to
  EXPECT_FALSE(writer.finish());
  ASSERT_TRUE(writer.start(writable));
  writer.mark(kHeaderRecordSize);
  EXPECT_TRUE(writer.finish());
  EXPECT_EQ(board.read("W.PTR"), with_flags(before, {1}));
}

}  // namespace
}  // namespace spitfire
