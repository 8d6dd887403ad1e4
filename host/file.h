// The one file type of the door: every file is opened here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

enum class OpenMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file, read and write
  kCreate,     // create or truncate, read and write
  kCreateNew,  // create, fail when it exists, read and write
  kAppend,     // create when missing, writes go to the end
};

enum class Share {
  kAllowed,  // plain open: other nodes may use the file at once
  kDenyAll,  // exclusive flock taken without waiting; refused means the open failed
};

enum class Lookup {
  kCaseBlind,  // the path goes through resolve_path when it does not open as written
  kExact,      // used as written: a file the door names itself in a directory of its own
};

// A move-only open file. Paths are resolved with resolve_path first, so DOS
// paths and case-insensitive names work everywhere. No exceptions: every
// operation reports failure in its result and leaves the error in error().
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open(std::string_view path, OpenMode mode, Share share = Share::kAllowed, Lookup lookup = Lookup::kCaseBlind);
  void close();
  bool is_open() const { return fd_ >= 0; }

  // Bytes read (0 at end of file), or -1 on error.
  int64_t read(void* buf, int64_t n);
  // Bytes written, or -1 on error.
  int64_t write(const void* buf, int64_t n);
  bool write_all(std::string_view bytes) {
    return write(bytes.data(), static_cast<int64_t>(bytes.size())) == static_cast<int64_t>(bytes.size());
  }
  // Positioned read and write: the file position is neither used nor moved,
  // so a sequential reader keeps its place (a short count only at the end).
  // On a file opened kAppend, Linux puts write_at data at the end.
  int64_t read_at(int64_t offset, void* buf, int64_t n);
  int64_t write_at(int64_t offset, const void* buf, int64_t n);
  bool seek(int64_t offset);  // from the start
  bool seek_end();
  int64_t tell() const;
  int64_t size() const;
  // The length as well, found by moving the position to the end (-1 on
  // error). For a file that is written between looks: size() reads the
  // file's times, and on Linux a look at them makes the next write stamp a
  // fine-grained time and store the inode again, which doubles the cost of
  // every small append.
  int64_t end_offset();
  bool truncate(int64_t size);

  // Reads up to the next LF into line (the LF kept), at most max_chars bytes.
  // False at end of file with nothing read.
  bool read_line(std::string* line, size_t max_chars);

  // Byte-range locks that other nodes see (open-file-description locks).
  // lock_region does not wait; lock_region_wait retries a refused lock
  // with a short growing back-off until timeout_ms (at least a few tries,
  // also with no time left).
  bool lock_region(int64_t offset, int64_t length);
  bool lock_region_wait(int64_t offset, int64_t length, int64_t timeout_ms);
  bool unlock_region(int64_t offset, int64_t length);
  // Whole-file exclusive lock, waiting (used to serialise record allocation).
  bool lock_exclusive();
  void unlock();

  // A second descriptor of the same open file, with the same path, so that
  // another thread writes through a File of its own while this one goes on
  // being used; not open when none could be had (its error() tells why).
  File duplicate() const;

  int fd() const { return fd_; }
  int error() const { return errno_; }
  const std::string& path() const { return path_; }

 private:
  // Every write goes through the write-fault seam (host/write_fault.h).
  template <typename Step>
  int64_t write_through_seam(int64_t n, Step step);

  int fd_ = -1;
  int errno_ = 0;
  std::string path_;
  // Small read-ahead for read_line.
  std::string pending_;
};

// Reads a whole file into out; false when it cannot be opened or read.
bool read_file(std::string_view path, std::string* out);
// Writes bytes to a new or truncated file.
bool write_file(std::string_view path, std::string_view bytes);

}  // namespace host
