// Reading a conference's message base in order, for the message scan: the
// headers one after another and the texts they name, each through one
// buffer of whole records, so a message costs no system call of its own.
// Both readers use positioned reads only and never move the file position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/file.h"
#include "spitfire/message_base.h"

namespace spitfire {

constexpr size_t kReadAheadSize = 262144;

// .PTR records in file order from a start offset. A record that is only
// partly in the file (another node is appending it) ends the reading, as
// it does for read_header_record.
class HeaderReader {
 public:
  HeaderReader();
  // ptr stays owned by the caller and open while the reader is used.
  void start(host::File* ptr, int64_t offset);
  // The next whole record; false at the end of the file.
  bool next(MessageHeaderRecord* h);
  // Byte offset of the record next() returned last (for setting its
  // received flag: the read-ahead stays valid, offset 159 is not read again).
  int64_t record_offset() const { return record_offset_; }

 private:
  host::File* ptr_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  size_t end_ = 0;
  int64_t file_end_ = 0;  // file offset of buffer_[end_]
  int64_t record_offset_ = 0;
};

// Message texts from a .DAT file through a window of whole blocks: texts
// stored one after another, as posting leaves them, come from one read per
// window. The BBS and the door only append to a .DAT file, so blocks once
// read stay valid; blocks past the end (a text being appended) are read
// again when asked for.
class TextReader {
 public:
  explicit TextReader(size_t window_bytes = kReadAheadSize);
  // dat stays owned by the caller and open while the reader is used.
  void start(host::File* dat);
  // The text of message h into buffer, as read_message_text describes.
  size_t read(const MessageHeaderRecord& h, uint8_t* buffer, size_t capacity, bool drop_line_end_block);

 private:
  // Whole blocks from block first on (at most want), held in the window;
  // *got is their number, 0 at the end of the file.
  const uint8_t* blocks(int64_t first, int64_t want, int64_t* got);

  host::File* dat_ = nullptr;
  int64_t window_capacity_ = 0;  // in blocks
  std::unique_ptr<uint8_t[]> window_;
  int64_t window_first_ = 0;   // block number of window_[0]
  int64_t window_blocks_ = 0;  // whole blocks held
};

}  // namespace spitfire
