// Reader side of the message base: positioning by last-read number, headers,
// text, and the received flag.
#include <algorithm>
#include <vector>

#include "spitfire/bytes.h"
#include "spitfire/message_base.h"

namespace spitfire {

namespace {

// Records read per step of the backward search (64 KiB).
constexpr int64_t kSearchChunkRecords = 4096;
// Blocks read per step of the text reader (16 KiB).
constexpr int64_t kTextChunkBlocks = 128;

}  // namespace

bool find_first_after(host::File& idx, int32_t value) {
  const int64_t size = idx.size();
  const int64_t count = size > 0 ? size / kIndexRecordSize : 0;
  if (count == 0) {
    idx.seek(0);
    return false;
  }
  // New messages are at the end: walk back from the last record to the
  // first one not above value; the position is just after it.
  std::vector<uint8_t> chunk;
  int64_t end = count;  // records [0, end) not yet examined
  while (end > 0) {
    const int64_t begin = std::max<int64_t>(0, end - kSearchChunkRecords);
    const int64_t bytes = (end - begin) * kIndexRecordSize;
    chunk.resize(static_cast<size_t>(bytes));
    if (!idx.seek(begin * kIndexRecordSize) || idx.read(chunk.data(), bytes) != bytes) {
      // The file shrank under us or cannot be read: treat what is left as old.
      idx.seek(end * kIndexRecordSize);
      return true;
    }
    for (int64_t i = end - begin - 1; i >= 0; --i) {
      const int32_t number = get_i32(chunk.data() + i * kIndexRecordSize + 8);
      if (number <= value) {
        idx.seek((begin + i + 1) * kIndexRecordSize);
        return true;
      }
    }
    end = begin;
  }
  idx.seek(0);
  return true;
}

bool read_index_record(host::File& idx, MessageIndexRecord* r) {
  uint8_t rec[kIndexRecordSize];
  if (idx.read(rec, sizeof rec) != sizeof rec) return false;
  *r = decode_index(rec);
  return true;
}

bool read_header_record(host::File& ptr, MessageHeaderRecord* h) {
  uint8_t rec[kHeaderRecordSize];
  if (ptr.read(rec, sizeof rec) != sizeof rec) return false;
  *h = decode_header(rec);
  return true;
}

size_t read_message_text(host::File& dat, const MessageHeaderRecord& h, uint8_t* buffer,
                         size_t capacity, bool drop_line_end_block) {
  if (h.block_count == 0 || capacity == 0) return 0;
  if (!dat.seek(static_cast<int64_t>(h.first_block) * kTextBlockSize)) return 0;

  std::vector<uint8_t> chunk;
  size_t length = 0;
  size_t last_block_start = 0;   // where the last block's bytes began in buffer
  size_t last_block_taken = 0;   // bytes of it kept in buffer
  bool last_is_line_end_pair = false;
  int64_t remaining = h.block_count;
  bool ended_early = false;  // the file ended before the last block
  while (remaining > 0 && length < capacity) {
    const int64_t want = std::min(remaining, kTextChunkBlocks);
    chunk.resize(static_cast<size_t>(want * kTextBlockSize));
    const int64_t got = dat.read(chunk.data(), want * kTextBlockSize);
    const int64_t whole = got > 0 ? got / kTextBlockSize : 0;
    for (int64_t b = 0; b < whole && length < capacity; ++b) {
      const uint8_t* block = chunk.data() + b * kTextBlockSize;
      const size_t used = std::min<size_t>(block[0], kBlockTextSize);
      const size_t take = std::min(used, capacity - length);
      last_block_start = length;
      last_block_taken = take;
      last_is_line_end_pair = used == 2 && block[1] == kLineEnd;
      std::copy(block + 1, block + 1 + take, buffer + length);
      length += take;
    }
    remaining -= whole;
    if (whole < want) {
      ended_early = true;
      break;
    }
  }
  // Only the message's own last block is dropped, not one where reading stopped.
  if (drop_line_end_block && remaining == 0 && !ended_early && last_is_line_end_pair &&
      last_block_start + last_block_taken == length) {
    length = last_block_start;
  }
  return length;
}

std::string read_message_text(host::File& dat, const MessageHeaderRecord& h,
                              bool drop_line_end_block) {
  std::string text(kMaxReadText, '\0');
  const size_t n = read_message_text(dat, h, reinterpret_cast<uint8_t*>(text.data()), text.size(),
                                     drop_line_end_block);
  text.resize(n);
  return text;
}

bool mark_received(host::File& ptr, int64_t record_offset, MessageHeaderRecord* h) {
  const uint8_t one = 1;
  const bool ok = ptr.seek(record_offset + kReceivedOffset) && ptr.write(&one, 1) == 1;
  ptr.seek(record_offset + kHeaderRecordSize);
  if (ok && h != nullptr) h->received_flag = 1;
  return ok;
}

}  // namespace spitfire
