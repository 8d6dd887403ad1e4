// Reader side of the message base: positioning by last-read number, headers,
// text, and the received flag.
#include <algorithm>
#include <vector>

#include "spitfire/bytes.h"
#include "spitfire/message_base.h"
#include "spitfire/read_ahead.h"

namespace spitfire {

namespace {

// Records read per step of the backward search (64 KiB).
constexpr int64_t kSearchChunkRecords = 4096;
// Blocks read per step by a one-off text read (16 KiB).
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
    if (idx.read_at(begin * kIndexRecordSize, chunk.data(), bytes) != bytes) {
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

size_t read_message_text(host::File& dat, const MessageHeaderRecord& h, uint8_t* buffer, size_t capacity,
                         bool drop_line_end_block) {
  if (h.block_count == 0 || capacity == 0) return 0;
  TextReader reader(std::min<int64_t>(h.block_count, kTextChunkBlocks) * kTextBlockSize);
  reader.start(&dat);
  return reader.read(h, buffer, capacity, drop_line_end_block);
}

std::string read_message_text(host::File& dat, const MessageHeaderRecord& h, bool drop_line_end_block) {
  std::string text(kMaxReadText, '\0');
  const size_t n = read_message_text(dat, h, reinterpret_cast<uint8_t*>(text.data()), text.size(), drop_line_end_block);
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
