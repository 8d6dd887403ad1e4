#include "reply/reply_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 128);
    dir.write("R.MSG", bytes);
    host::File file;
    ASSERT_TRUE(file.open(dir.file("R.MSG"), host::OpenMode::kRead));
    auto blocks = std::make_unique<BufferedBlocks>(file);
    std::string got;
    uint8_t block[kBlockBytes];
    for (int n; (n = blocks->read_block(block)) > 0;) {
      got.append(reinterpret_cast<const char*>(block), static_cast<size_t>(n));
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
  for (int i = 0; i < 5; ++i) ASSERT_EQ(blocks->read_block(block), kBlockBytes);
  ASSERT_TRUE(blocks->restart_at(kBlockBytes));
  ASSERT_EQ(blocks->read_block(block), kBlockBytes);
  EXPECT_EQ(block[0], 'B');
}

}  // namespace
}  // namespace reply
