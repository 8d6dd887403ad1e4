// A base of random bytes: every reader and the appender stay inside their
// buffers, and reading changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"
#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

using testing::BoardDir;
using testing::le32;

std::string noise(uint32_t& seed, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

TEST(DamagedBase, ReadingRandomBytesNeverReachesOutsideAndWritesNothing) {
  BoardDir board;
  board.table().caller_record = 3;
  uint32_t seed = 7;
  for (int round = 0; round < 20; ++round) {
    // Sizes that are not multiples of the record sizes, some files tiny.
    const std::string dat = noise(seed, 128 * (round % 5) + round * 13);
    const std::string ptr = noise(seed, 256 * (round % 4) + round * 7);
    const std::string idx = noise(seed, 16 * (round % 6) + round % 16);
    const std::string lmr = noise(seed, round % 20);
    board.write_base(1, dat, ptr, idx, lmr);

    read_last_read(board.table(), 0);
    MessageBaseFiles files;
    ASSERT_TRUE(open_for_reading(board.table(), 1, &files));
    find_first_after(files.idx, static_cast<int32_t>(seed));
    files.ptr.seek(0);
    MessageHeaderRecord h;
    while (read_header_record(files.ptr, &h)) {
      const std::string text = read_message_text(files.dat, h, true);
      EXPECT_LE(text.size(), kMaxReadText);
      EXPECT_LE(h.from.text().size(), 30u);
      EXPECT_LE(h.poster_mark.text().size(), 81u);
    }
    files = MessageBaseFiles{};
    EXPECT_EQ(board.read("SFMSG01.DAT"), dat);
    EXPECT_EQ(board.read("SFMSG01.PTR"), ptr);
    EXPECT_EQ(board.read("SFMSG01.IDX"), idx);
    EXPECT_EQ(board.read("SFMSG01.LMR"), lmr);

    // Appending keeps every byte of the complete messages and of the text;
    // only the orphan records at the new message's position (an .IDX record
    // or a header without its partner) and a partial record are replaced.
    NewMessage m;
    m.reference = static_cast<int32_t>(seed % 50);
    const std::string body = noise(seed, 300);
    m.text = body;
    const AppendOutcome out = append_message(board.table(), 1, m);
    if (out.result == AppendResult::kPosted) {
      const size_t whole_headers = ptr.size() / 256;
      const size_t complete = std::min(idx.size() / 16, whole_headers);
      EXPECT_EQ(board.read("SFMSG01.DAT").substr(0, dat.size()), dat);
      const std::string idx_after = board.read("SFMSG01.IDX");
      EXPECT_EQ(idx_after.substr(0, complete * 16), idx.substr(0, complete * 16));
      EXPECT_EQ(idx_after.substr(complete * 16 + 8, 4), le32(out.number));
      const std::string after = board.read("SFMSG01.PTR");
      ASSERT_GE(after.size(), std::max(whole_headers, complete + 1) * 256);
      EXPECT_EQ(after.substr(complete * 256 + 166, 4), le32(out.number));
      for (size_t i = 0; i < complete * 256; ++i) {
        // Only the thread and thread-start flags of the answered message may change.
        if (after[i] != ptr[i]) {
          EXPECT_TRUE(i % 256 == 155 || i % 256 == 156) << i;
        }
      }
      const size_t kept_from = (complete + 1) * 256, kept_to = whole_headers * 256;
      if (kept_to > kept_from) {
        EXPECT_EQ(after.substr(kept_from, kept_to - kept_from), ptr.substr(kept_from, kept_to - kept_from))
            << "headers past the new one stay";
      }
    }
  }
}

}  // namespace
}  // namespace spitfire
