/*
 * Collects small writes in memory and passes them to the file in order, whether they come through
 * write or are built in place with reserve and commit.
 */
#include "qwk/buffered_file.h"

#include <cerrno>
#include <cstring>

namespace qwk {

bool BufferedFile::open(std::string_view path, host::OpenMode mode, host::Lookup lookup) {
  // Reopening clears an earlier failure.
  ok_ = true;
  error_ = 0;
  used_ = 0;
  if (!buffer_) buffer_.reset(new uint8_t[capacity_]);
  if (file_.open(path, mode, host::Share::kAllowed, lookup)) return true;
  error_ = file_.error();
  return false;
}

bool BufferedFile::write(const void* data, size_t n) {
  if (!ok_ || !file_.is_open()) return ok_ = false;
  const auto* p = static_cast<const uint8_t*>(data);
  if (used_ + n > capacity_) {
    // What is buffered goes out first, or a large record written directly would overtake it.
    if (!flush()) return false;
    if (n >= capacity_) {
      int64_t w = file_.write(p, static_cast<int64_t>(n));
      if (w != static_cast<int64_t>(n)) {
        error_ = w < 0 ? file_.error() : ENOSPC;  // a short write: the disk is full
        return ok_ = false;
      }
      return true;
    }
  }
  std::memcpy(buffer_.get() + used_, p, n);
  used_ += n;
  return true;
}

uint8_t* BufferedFile::reserve(size_t n) {
  if (!ok_ || !file_.is_open()) {
    ok_ = false;
    return nullptr;
  }
  // Too large a request leaves ok_ as it was, unlike one on a closed file.
  if (n > capacity_) return nullptr;
  if (used_ + n > capacity_ && !flush()) return nullptr;
  return buffer_.get() + used_;
}

bool BufferedFile::flush() {
  if (!ok_) return false;
  if (used_ == 0) return true;
  int64_t w = file_.write(buffer_.get(), static_cast<int64_t>(used_));
  bool done = w == static_cast<int64_t>(used_);
  // Emptied even after a failure, so the same bytes are not written twice.
  used_ = 0;
  if (!done) {
    error_ = w < 0 ? file_.error() : ENOSPC;
    ok_ = false;
  }
  return done;
}

bool BufferedFile::close() {
  bool good = file_.is_open() ? flush() : ok_;
  file_.close();
  used_ = 0;
  return good && ok_;
}

}  // namespace qwk
