// An output file written through a 64 KiB buffer, so a packet of many small
// records costs few system calls. A failed write is remembered: every later
// write is dropped and ok() stays false.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/file.h"

namespace qwk {

class BufferedFile {
 public:
  static constexpr size_t kBufferSize = 65536;

  bool open(std::string_view path, host::OpenMode mode);
  bool is_open() const { return file_.is_open(); }
  // False once a write failed (the failing write included).
  bool write(const void* data, size_t n);
  bool flush();
  // Flushes and closes; false when the flush or an earlier write failed.
  bool close();
  bool ok() const { return ok_; }
  int error() const { return error_; }

 private:
  host::File file_;
  std::vector<uint8_t> buffer_;
  bool ok_ = true;
  int error_ = 0;
};

}  // namespace qwk
