// An output file written through a buffer (256 KiB unless asked otherwise),
// so a packet of many small records costs few system calls. A failed write
// is remembered: every later write is dropped and ok() stays false.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/file.h"

namespace qwk {

class BufferedFile {
 public:
  static constexpr size_t kBufferSize = 262144;
  // MESSAGES.DAT's: the page cache takes a big file written in megabytes
  // more cheaply than in quarters of one.
  static constexpr size_t kLargeBufferSize = 1048576;

  explicit BufferedFile(size_t capacity = kBufferSize) : capacity_(capacity) {}

  // False when the file cannot be opened; error() then tells why.
  bool open(std::string_view path, host::OpenMode mode, host::Lookup lookup = host::Lookup::kCaseBlind);
  bool is_open() const { return file_.is_open(); }
  // False once a write failed (the failing write included).
  bool write(const void* data, size_t n);
  // Room for n bytes (at most the capacity) at the end of the buffer, to be
  // filled in place and handed over with commit, so a record is built where
  // it is written from. Flushes first when the room is not free; nullptr
  // when that flush fails or n is too large.
  uint8_t* reserve(size_t n);
  // Adds the first n bytes of the reserved room to the output.
  void commit(size_t n) { used_ += n; }
  bool flush();
  // Flushes and closes; false when the flush or an earlier write failed.
  // The buffer is kept for the next open.
  bool close();
  bool ok() const { return ok_; }
  int error() const { return error_; }

 private:
  const size_t capacity_;
  host::File file_;
  std::unique_ptr<uint8_t[]> buffer_;  // capacity_ bytes while open
  size_t used_ = 0;
  bool ok_ = true;
  int error_ = 0;
};

}  // namespace qwk
