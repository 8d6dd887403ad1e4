/*
 * Checks the block readers and gather_text against data built in memory, so each expected result
 * comes from plain string work. The BufferedBlocks tests write a temporary file and read it back
 * in 128-byte blocks, before and after a restart. The gather_text test feeds padded packets
 * through MemoryBlocks and compares the kept bytes, mostly around the 65,280-byte limit.
 */
#include "reply/reply_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/testing/temp_dir.h"

namespace reply {
namespace {

// Every byte of the file, block by block, whatever the file's length
// against the buffer: across refills and with a short last block.
TEST(BufferedBlocks, GivesTheFileBlockByBlock) {
  host::testing::TempDir dir;
  for (size_t size :
       {size_t{0}, size_t{100}, size_t{128}, size_t{256 * 128}, size_t{256 * 128 + 1}, size_t{600 * 128 + 77}}) {
    std::string bytes(size, '\0');
    // A block's first byte differs from its neighbour's (block 1 starts with 129, block 2 with 2),
    // so a skipped or repeated block shows up in the final comparison.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 128);
    dir.write("R.MSG", bytes);
    host::File file;
    ASSERT_TRUE(file.open(dir.file("R.MSG"), host::OpenMode::kRead));
    // The reader holds its 32 KB buffer as a member, so it goes on the heap instead of the stack.
    auto blocks = std::make_unique<BufferedBlocks>(file);
    std::string got;
    uint8_t block[kBlockBytes];
    for (int n; (n = blocks->read_block(block)) > 0;) {
      got.append(reinterpret_cast<const char*>(block), static_cast<size_t>(n));
      // With 32,769 bytes the 257th call returns the single byte left after a full buffer; by then
      // everything must have been appended.
      if (n < kBlockBytes) {
        EXPECT_EQ(got.size(), size) << "a short block before the end";
      }
    }
    EXPECT_EQ(got, bytes) << size;
  }
}

// After a restart the blocks come from the new offset, not from what was
// buffered before.
TEST(BufferedBlocks, RestartReadsFromTheOffset) {
  host::testing::TempDir dir;
  std::string bytes;
  for (int b = 0; b < 300; ++b) bytes += std::string(kBlockBytes, static_cast<char>('A' + b % 26));
  dir.write("R.MSG", bytes);
  host::File file;
  ASSERT_TRUE(file.open(dir.file("R.MSG"), host::OpenMode::kRead));
  auto blocks = std::make_unique<BufferedBlocks>(file);
  uint8_t block[kBlockBytes];
  // The first read buffers 256 blocks and the fifth leaves block 5, all 'F', next in line. Getting
  // 'B' below therefore shows that the buffer was dropped.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(blocks->read_block(block), kBlockBytes);
  ASSERT_TRUE(blocks->restart_at(kBlockBytes));
  ASSERT_EQ(blocks->read_block(block), kBlockBytes);
  EXPECT_EQ(block[0], 'B');
}

// The text as stored: each 0xE3 becomes 01 and a blank, and bytes are kept
// only while fewer than 65,280 are held, so a line end met at 65,279 still
// adds both of its bytes.
TEST(GatherText, LineEndsAndTheKeepLimit) {
  const auto blocks_of = [](const std::string& text) {
    std::string b = text;
    // Pads with blanks to whole blocks, 5 bytes becoming 128, because a partial last block would
    // count as a short read.
    b.resize((text.size() + 127) / 128 * 128, ' ');
    return b;
  };
  const std::string full_block(128, 'a');
  const struct {
    const char* what;
    std::string packet;  // the text blocks
    std::string kept;
  } cases[] = {
      {"plain text", blocks_of("hello"), "hello" + std::string(123, ' ')},
      {"line ends inside and at both edges of a block",
       blocks_of("\xE3"
                 "ab\xE3\xE3"
                 "c" +
                 std::string(121, 'x') + "\xE3"),
       "\x01 ab\x01 \x01 c" + std::string(121, 'x') + "\x01 "},
      {"every byte a line end", std::string(128, '\xE3'),
       [] {
         std::string k;
         for (int i = 0; i < 128; ++i) k += "\x01 ";
         return k;
       }()},
      {"bytes past the limit are dropped",
       [&] {
         std::string p;
         // Blocks 0 to 508 take the run-copying path; block 509 starts at 65,152, too near the
         // limit, and goes byte by byte up to 65,280.
         for (int i = 0; i < 511; ++i) p += full_block;
         return p + blocks_of(std::string(5, 'b'));
       }(),
       [&] {
         std::string k;
         for (int i = 0; i < 510; ++i) k += full_block;  // 65,280 bytes exactly
         return k;
       }()},
      {"line ends that reach the limit inside a block",
       [&] {
         std::string p;
         for (int i = 0; i < 507; ++i) p += full_block;
         // This block ends at 64,896 + 52 + 2 * 76 = 65,100, leaving 180 bytes, so 90 line ends of
         // the last block fit and 38 are dropped.
         return p + std::string(52, 'a') + std::string(76, '\xE3') + std::string(128, '\xE3');
       }(),
       [&] {
         std::string k;
         for (int i = 0; i < 507; ++i) k += full_block;
         k += std::string(52, 'a');
         for (int i = 0; i < 76 + 90; ++i) k += "\x01 ";  // 65,280 bytes
         return k;
       }()},
      {"a line end at 65,279 keeps both bytes",
       [&] {
         std::string p;
         for (int i = 0; i < 509; ++i) p += full_block;
         // The line end arrives with 65,152 + 127 = 65,279 bytes held, giving 65,281 in the end,
         // one past the limit.
         return p + std::string(127, 'a') + "\xE3" + blocks_of("zz");
       }(),
       [&] {
         std::string k;
         for (int i = 0; i < 509; ++i) k += full_block;
         return k + std::string(127, 'a') + "\x01 ";
       }()},
  };
  std::vector<uint8_t> body(kBodyBufferSize);
  for (const auto& c : cases) {
    MemoryBlocks src(c.packet);
    // Starts as true so that the check below fails unless gather_text clears it.
    bool short_read = true;
    const int length = gather_text(src, static_cast<int32_t>(c.packet.size() / 128), body.data(), &short_read);
    EXPECT_FALSE(short_read) << c.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data()), static_cast<size_t>(length)), c.kept) << c.what;
  }
}

}  // namespace
}  // namespace reply
