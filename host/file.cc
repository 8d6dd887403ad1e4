#include "host/file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/clock.h"
#include "host/path.h"
#include "host/write_fault.h"

namespace host {

File::~File() { close(); }

File::File(File&& other) noexcept
    : fd_(other.fd_), errno_(other.errno_), path_(std::move(other.path_)), pending_(std::move(other.pending_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    errno_ = other.errno_;
    path_ = std::move(other.path_);
    pending_ = std::move(other.pending_);
    other.fd_ = -1;
  }
  return *this;
}

namespace {

// A path that resolve_path keeps as written whenever it exists: no drive
// letter and no backslash.
bool is_plain_path(std::string_view p) {
  if (p.empty() || p.find('\\') != std::string_view::npos) return false;
  return !(p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])));
}

int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool File::open(std::string_view path, OpenMode mode, Share share, Lookup lookup) {
  close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    // Truncation waits until a deny-all lock is held.
    case OpenMode::kCreate:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenMode::kCreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL;
      break;
    case OpenMode::kAppend:
      flags |= O_RDWR | O_CREAT | O_APPEND;
      break;
  }
  // An existing file named as written is opened without the case-blind
  // lookup (a stat per open): when this open succeeds, resolve_path would
  // have kept the path unchanged. Anything else takes the full lookup.
  int fd = -1;
  if (lookup == Lookup::kExact) {
    path_ = path;
    fd = open_retrying(path_, flags);
  } else if (mode != OpenMode::kCreateNew && is_plain_path(path)) {
    path_ = path;
    fd = open_retrying(path_, flags & ~O_CREAT);
  }
  if (fd < 0 && lookup == Lookup::kCaseBlind) {
    path_ = resolve_or_missing(path);
    fd = open_retrying(path_, flags);
  }
  if (fd < 0) {
    errno_ = errno;
    return false;
  }
  // DOS cannot open a directory as a file. Opened for writing, the kernel
  // already refused a directory (EISDIR); read-only it has to be asked.
  struct stat st;
  if (mode == OpenMode::kRead && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    errno_ = EISDIR;
    ::close(fd);
    return false;
  }
  if (share == Share::kDenyAll && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    errno_ = errno;
    ::close(fd);
    return false;
  }
  // An empty file is not truncated: on ext4 a truncation to 0 makes the
  // last close start writing the file back, which a scan that creates one
  // index file per conference would pay for every conference. The size is
  // taken again here, after a deny-all lock, not before it.
  if (mode == OpenMode::kCreate && (::fstat(fd, &st) != 0 || st.st_size > 0) && ::ftruncate(fd, 0) != 0) {
    errno_ = errno;
    ::close(fd);
    return false;
  }
  fd_ = fd;
  errno_ = 0;
  return true;
}

File File::duplicate() const {
  File copy;
  copy.path_ = path_;
  copy.fd_ = fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
  if (copy.fd_ < 0) copy.errno_ = fd_ >= 0 ? errno : EBADF;
  return copy;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

namespace {

// Repeats a read or write step until n bytes are moved: an interrupted call
// is retried, and a read stops at the end of the file. The bytes moved, or
// -1 when an error came before any byte; the error goes to *err.
template <typename Step>
int64_t move_all(int fd, int64_t n, bool reading, int* err, Step step) {
  if (fd < 0) {
    *err = EBADF;
    return -1;
  }
  int64_t done = 0;
  while (done < n) {
    ssize_t r = step(done);
    if (r < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return done > 0 ? done : -1;
    }
    if (r == 0 && reading) break;
    done += r;
  }
  return done;
}

}  // namespace

int64_t File::read(void* buf, int64_t n) {
  auto* out = static_cast<char*>(buf);
  return move_all(fd_, n, true, &errno_,
                  [&](int64_t got) { return ::read(fd_, out + got, static_cast<size_t>(n - got)); });
}

template <typename Step>
int64_t File::write_through_seam(int64_t n, Step step) {
  if (fd_ < 0 || !write_fault_may_apply()) {
    return move_all(fd_, n, false, &errno_, [&](int64_t done) { return step(done, n); });
  }
  const WriteAllowance allowed = write_fault_allowance(path_, n);
  const int64_t first = allowed.bytes;
  const int64_t done = first > 0 ? move_all(fd_, first, false, &errno_, [&](int64_t d) { return step(d, first); }) : 0;
  if (done < first || first == n) return done;
  if (!allowed.stop) {
    errno_ = ENOSPC;
    return done > 0 ? done : -1;
  }
  ::raise(SIGSTOP);
  const int64_t rest = move_all(fd_, n - first, false, &errno_, [&](int64_t d) { return step(first + d, n); });
  return rest < 0 ? (first > 0 ? first : -1) : first + rest;
}

int64_t File::write(const void* buf, int64_t n) {
  const auto* in = static_cast<const char*>(buf);
  return write_through_seam(
      n, [&](int64_t done, int64_t end) { return ::write(fd_, in + done, static_cast<size_t>(end - done)); });
}

int64_t File::read_at(int64_t offset, void* buf, int64_t n) {
  auto* out = static_cast<char*>(buf);
  return move_all(fd_, n, true, &errno_,
                  [&](int64_t got) { return ::pread(fd_, out + got, static_cast<size_t>(n - got), offset + got); });
}

int64_t File::write_at(int64_t offset, const void* buf, int64_t n) {
  const auto* in = static_cast<const char*>(buf);
  return write_through_seam(n, [&](int64_t done, int64_t end) {
    return ::pwrite(fd_, in + done, static_cast<size_t>(end - done), offset + done);
  });
}

bool File::seek(int64_t offset) {
  if (::lseek(fd_, offset, SEEK_SET) < 0) {
    errno_ = errno;
    return false;
  }
  return true;
}

bool File::seek_end() {
  if (::lseek(fd_, 0, SEEK_END) < 0) {
    errno_ = errno;
    return false;
  }
  return true;
}

int64_t File::tell() const { return fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR); }

int64_t File::size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

int64_t File::end_offset() {
  const off_t at = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_END);
  if (at < 0) errno_ = fd_ < 0 ? EBADF : errno;
  return at;
}

bool File::truncate(int64_t size) {
  if (::ftruncate(fd_, size) != 0) {
    errno_ = errno;
    return false;
  }
  return true;
}

bool File::read_line(std::string* line, size_t max_chars) {
  line->clear();
  if (max_chars == 0) return false;
  // Reads a chunk, keeps up to the LF and seeks back over the rest, so the
  // file position always stands just after what was returned.
  pending_.resize(std::min<size_t>(max_chars, 512));
  while (line->size() < max_chars) {
    size_t want = std::min(pending_.size(), max_chars - line->size());
    int64_t got = read(pending_.data(), static_cast<int64_t>(want));
    if (got <= 0) break;
    auto* lf = static_cast<char*>(std::memchr(pending_.data(), '\n', static_cast<size_t>(got)));
    if (lf != nullptr) {
      int64_t keep = lf - pending_.data() + 1;
      line->append(pending_.data(), static_cast<size_t>(keep));
      if (keep < got) ::lseek(fd_, keep - got, SEEK_CUR);
      return true;
    }
    line->append(pending_.data(), static_cast<size_t>(got));
  }
  return !line->empty();
}

namespace {

bool ofd_lock(int fd, short type, int64_t offset, int64_t length, int* err) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  *err = errno;
  return false;
}

}  // namespace

bool File::lock_region(int64_t offset, int64_t length) { return ofd_lock(fd_, F_WRLCK, offset, length, &errno_); }

namespace {

// Another node holds a lock for the few writes of one message, some
// microseconds: a refused locker first gives up the processor a few times
// (the holder, when it waits for one, runs and lets go), then sleeps,
// starting short and doubling, so a busy file costs neither a long sleep
// per refusal nor a spinning node. Waits of a millisecond and more go
// through the clock, so a test's clock reaches the deadline too.
constexpr int kYieldsFirst = 8;
constexpr int64_t kFirstBackOffUs = 100;
constexpr int64_t kLongestBackOffUs = 8000;

void back_off(int64_t us) {
  if (us < 1000) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  } else {
    sleep_ms(us / 1000);
  }
}

bool refused(int err) { return err == EAGAIN || err == EACCES || err == EINTR; }

}  // namespace

bool File::lock_region_wait(int64_t offset, int64_t length, int64_t timeout_ms) {
  const int64_t deadline = clock().monotonic_ms() + timeout_ms;
  for (int yields = 0; yields < kYieldsFirst; ++yields) {
    if (ofd_lock(fd_, F_WRLCK, offset, length, &errno_)) return true;
    if (!refused(errno_)) return false;
    std::this_thread::yield();
  }
  for (int64_t wait_us = kFirstBackOffUs;; wait_us = std::min(2 * wait_us, kLongestBackOffUs)) {
    if (ofd_lock(fd_, F_WRLCK, offset, length, &errno_)) return true;
    if (!refused(errno_)) return false;
    const int64_t left_ms = deadline - clock().monotonic_ms();
    if (left_ms <= 0) return false;
    back_off(std::min(wait_us, left_ms * 1000));
  }
}

bool File::unlock_region(int64_t offset, int64_t length) { return ofd_lock(fd_, F_UNLCK, offset, length, &errno_); }

bool File::lock_exclusive() {
  for (;;) {
    if (::flock(fd_, LOCK_EX) == 0) return true;
    if (errno != EINTR) {
      errno_ = errno;
      return false;
    }
  }
}

void File::unlock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

bool read_file(std::string_view path, std::string* out) {
  out->clear();
  File f;
  if (!f.open(path, OpenMode::kRead)) return false;
  char buf[65536];
  for (;;) {
    int64_t n = f.read(buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

bool write_file(std::string_view path, std::string_view bytes) {
  File f;
  return f.open(path, OpenMode::kCreate) && f.write_all(bytes);
}

}  // namespace host
