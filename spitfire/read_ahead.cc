#include "spitfire/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace spitfire {
namespace {

// Blocks read at least after a jump (4 KiB): a text and its neighbours.
constexpr int64_t kJumpBlocks = 32;

}  // namespace

HeaderReader::HeaderReader() : buffer_(new uint8_t[kReadAheadSize]) {}

void HeaderReader::start(host::File* ptr, int64_t offset) {
  ptr_ = ptr;
  begin_ = end_ = 0;
  file_end_ = offset;
  record_offset_ = offset;
}

bool HeaderReader::next(MessageHeaderRecord* h) {
  if (end_ - begin_ < static_cast<size_t>(kHeaderRecordSize)) {
    // Keep the partial tail and fill the rest of the buffer behind it.
    const size_t tail = end_ - begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, tail);
    begin_ = 0;
    end_ = tail;
    const int64_t got =
        ptr_ != nullptr ? ptr_->read_at(file_end_, buffer_.get() + end_, static_cast<int64_t>(kReadAheadSize - end_))
                        : -1;
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      file_end_ += got;
    }
    if (end_ < static_cast<size_t>(kHeaderRecordSize)) return false;
  }
  record_offset_ = file_end_ - static_cast<int64_t>(end_ - begin_);
  decode_header(buffer_.get() + begin_, h);
  begin_ += kHeaderRecordSize;
  return true;
}

TextReader::TextReader(size_t window_bytes)
    : window_capacity_(std::max<int64_t>(1, static_cast<int64_t>(window_bytes) / kTextBlockSize)),
      window_(new uint8_t[static_cast<size_t>(window_capacity_) * kTextBlockSize]) {}

void TextReader::start(host::File* dat) {
  dat_ = dat;
  window_first_ = 0;
  window_blocks_ = 0;
}

const uint8_t* TextReader::blocks(int64_t first, int64_t want, int64_t* got) {
  if (first < window_first_ || first >= window_first_ + window_blocks_) {
    // Reading on where the window ended (or starting) fills the whole
    // window; a jump elsewhere reads little more than asked, so texts
    // scattered over the file are not read a window each.
    const bool goes_on = window_blocks_ == 0 || first == window_first_ + window_blocks_;
    const int64_t count = goes_on ? window_capacity_ : std::min(std::max(want, kJumpBlocks), window_capacity_);
    window_first_ = first;
    window_blocks_ = 0;
    const int64_t n =
        dat_ != nullptr ? dat_->read_at(first * kTextBlockSize, window_.get(), count * kTextBlockSize) : -1;
    if (n > 0) window_blocks_ = n / kTextBlockSize;
  }
  const int64_t at = first - window_first_;
  *got = std::min(want, window_blocks_ - at);
  if (*got < 0) *got = 0;
  return window_.get() + at * kTextBlockSize;
}

size_t TextReader::read(const MessageHeaderRecord& h, uint8_t* buffer, size_t capacity, bool drop_line_end_block) {
  if (h.block_count == 0 || capacity == 0) return 0;
  size_t length = 0;
  size_t last_block_start = 0;  // where the last block's bytes began in buffer
  int64_t next = h.first_block;
  const int64_t end = next + h.block_count;
  bool last_is_line_end_pair = false;
  while (next < end && length < capacity) {
    int64_t whole = 0;
    const uint8_t* block = blocks(next, end - next, &whole);
    if (whole == 0) break;  // the file ends before the text does
    for (int64_t b = 0; b < whole && length < capacity; ++b, ++next, block += kTextBlockSize) {
      const size_t used = std::min<size_t>(block[0], kBlockTextSize);
      const size_t take = std::min(used, capacity - length);
      last_block_start = length;
      last_is_line_end_pair = used == 2 && block[1] == kLineEnd;
      // A whole block's text when the room allows: a copy of fixed size
      // is a few vector moves, one of variable size a slower string move.
      if (capacity - length >= kBlockTextSize)
        std::memcpy(buffer + length, block + 1, kBlockTextSize);
      else
        std::memcpy(buffer + length, block + 1, take);
      length += take;
    }
  }
  // Only the message's own last block is dropped, not one where reading stopped.
  if (drop_line_end_block && next == end && last_is_line_end_pair) length = last_block_start;
  return length;
}

}  // namespace spitfire
