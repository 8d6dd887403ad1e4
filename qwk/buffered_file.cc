#include "qwk/buffered_file.h"

#include <cerrno>

namespace qwk {

bool BufferedFile::open(std::string_view path, host::OpenMode mode) {
  ok_ = true;
  error_ = 0;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return file_.open(path, mode);
}

bool BufferedFile::write(const void* data, size_t n) {
  if (!ok_ || !file_.is_open()) return ok_ = false;
  const auto* p = static_cast<const uint8_t*>(data);
  if (buffer_.size() + n > kBufferSize) {
    if (!flush()) return false;
    if (n >= kBufferSize) {
      int64_t w = file_.write(p, static_cast<int64_t>(n));
      if (w != static_cast<int64_t>(n)) {
        error_ = w < 0 ? file_.error() : ENOSPC;  // a short write: the disk is full
        return ok_ = false;
      }
      return true;
    }
  }
  buffer_.insert(buffer_.end(), p, p + n);
  return true;
}

bool BufferedFile::flush() {
  if (!ok_) return false;
  if (buffer_.empty()) return true;
  int64_t w = file_.write(buffer_.data(), static_cast<int64_t>(buffer_.size()));
  bool done = w == static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  if (!done) {
    error_ = w < 0 ? file_.error() : ENOSPC;
    ok_ = false;
  }
  return done;
}

bool BufferedFile::close() {
  bool good = file_.is_open() ? flush() : ok_;
  file_.close();
  buffer_.clear();
  buffer_.shrink_to_fit();
  return good && ok_;
}

}  // namespace qwk
