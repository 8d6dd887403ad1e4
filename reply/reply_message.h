// Reading a reply packet's message file: 128-byte blocks, a header block per
// reply followed by its text blocks. Pure decoding over bytes; the blocks
// come from a BlockSource (the file, or memory in tests and fuzzing).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/file.h"
#include "qwk/qwk_header.h"

namespace reply {

constexpr int kBlockBytes = static_cast<int>(qwk::kBlockSize);
// A gathered text is kept while fewer than this many bytes are held; the
// buffer has room for the last line end's two bytes beyond it.
constexpr int kBodyKeepLimit = 65280;
constexpr int kBodyBufferSize = 65536;

class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // Reads up to 128 bytes into out; the count read (less than 128 at the end).
  virtual int read_block(uint8_t* out) = 0;
};

class MemoryBlocks : public BlockSource {
 public:
  explicit MemoryBlocks(std::string_view bytes) : bytes_(bytes) {}
  int read_block(uint8_t* out) override;
  size_t position() const { return pos_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

class FileBlocks : public BlockSource {
 public:
  explicit FileBlocks(host::File& file) : file_(file) {}
  int read_block(uint8_t* out) override;

 private:
  host::File& file_;
};

// Blocks from the file's position on, read 256 blocks at a time: a packet
// of thousands of replies costs a read call per 32 KB, not per block.
// Blocks come as FileBlocks gives them (a short one only at the end).
class BufferedBlocks : public BlockSource {
 public:
  explicit BufferedBlocks(host::File& file) : file_(file) {}
  int read_block(uint8_t* out) override;
  // Reads on from offset in the file; what was buffered is dropped.
  bool restart_at(int64_t offset);

 private:
  void refill();

  host::File& file_;
  static constexpr size_t kBufferSize = 256 * qwk::kBlockSize;
  uint8_t buffer_[kBufferSize];
  size_t pos_ = 0;  // next byte to hand out
  size_t end_ = 0;  // bytes held
};

// atoi over a fixed field: leading blanks, an optional sign, digits up to
// the first non-digit; 0 when there are none. Saturates at +-2^31.
int32_t field_atoi(const uint8_t* field, int size, bool* had_digits = nullptr);

// The fields of one reply header that posting uses.
struct ReplyHeader {
  uint8_t raw[qwk::kBlockSize] = {};
  bool is_private = false;   // status "*", "~", "+" or "`"
  int conference = 1;        // 1-255: byte 123, or bytes 1-6 when it is a blank; 0 taken as 1
  bool count_valid = false;  // the block count is a number of at least 1
  int32_t block_count = 0;   // header included
  int32_t reference = 0;     // message answered, 0 for none
  bool control = false;      // addressed to the door
};

ReplyHeader decode_reply_header(const uint8_t* block);

// True when block 0 begins with the board's identifier (case-sensitive).
bool identifier_matches(const uint8_t* block0, std::string_view bbsid);

// Reads a reply's text blocks into body (kBodyBufferSize bytes): 0xE3 is
// kept as kReplyLineEnd and a blank, other bytes as they are, while fewer
// than kBodyKeepLimit bytes are held; later bytes are read and dropped.
// Returns the length kept; *short_read is set when a block could not be
// read whole (the reading stops there).
int gather_text(BlockSource& src, int32_t text_blocks, uint8_t* body, bool* short_read);

// Reads past a reply's text blocks; false when the file ended first.
bool skip_text(BlockSource& src, int32_t text_blocks);

// Length without trailing blanks.
int trim_trailing_blanks(const uint8_t* text, int length);

}  // namespace reply
