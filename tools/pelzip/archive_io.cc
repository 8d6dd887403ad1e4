// host::File callbacks for libarchive.
#include "tools/pelzip/archive_io.h"

#include <cstdio>
#include <vector>

namespace pelzip {
namespace {

// Upper limit of a single read: open_zip_reader gives the source's buffer this size.
constexpr int kBlock = 20480;

// libarchive gets a pointer into the source's own buffer, which the next read overwrites; a count
// of 0 tells it the input has ended.
la_ssize_t read_cb(struct archive* a, void* data, const void** buf) {
  auto* s = static_cast<ReadSource*>(data);
  int64_t n = s->file->read(s->buffer.data(), static_cast<int64_t>(s->buffer.size()));
  if (n < 0) {
    archive_set_error(a, s->file->error(), "read error");
    return -1;
  }
  *buf = s->buffer.data();
  return static_cast<la_ssize_t>(n);
}

// Returns the new absolute position: in a file of 1000 bytes, offset -22 from SEEK_END gives 978.
// SEEK_SET keeps base at 0.
la_int64_t seek_cb(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* s = static_cast<ReadSource*>(data);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = s->file->tell();
  if (whence == SEEK_END) base = s->file->size();
  if (base < 0 || base + offset < 0 || !s->file->seek(base + offset)) return ARCHIVE_FATAL;
  return base + offset;
}

la_int64_t skip_cb(struct archive* a, void* data, la_int64_t request) {
  auto* s = static_cast<ReadSource*>(data);
  int64_t at = s->file->tell();
  int64_t size = s->file->size();
  // Reporting 0 bytes skipped is no error: libarchive then reads past the data instead.
  if (at < 0 || size < 0) return 0;
  // Stops at the end of the file: at 900 of 1000, a request for 300 returns 100.
  int64_t to = at + request > size ? size : at + request;
  if (!s->file->seek(to)) {
    archive_set_error(a, s->file->error(), "seek error");
    return ARCHIVE_FATAL;
  }
  return to - at;
}

}  // namespace

struct archive* open_zip_reader(ReadSource* source, std::string* error) {
  // Must precede the open, since read_cb asks for buffer.size() bytes and an empty buffer would
  // look like end of file.
  source->buffer.resize(kBlock);
  struct archive* a = archive_read_new();
  // Only the central directory is trusted: it records the member types, and
  // an archive without it is damaged (the streaming reader would take such
  // a truncated file member by member).
  archive_read_support_format_zip_seekable(a);
  archive_read_set_callback_data(a, source);
  archive_read_set_read_callback(a, read_cb);
  archive_read_set_seek_callback(a, seek_cb);
  archive_read_set_skip_callback(a, skip_cb);
  if (archive_read_open1(a) != ARCHIVE_OK) {
    // The text belongs to the reader, so it is copied before the free.
    const char* e = archive_error_string(a);
    *error = e ? e : "not a ZIP archive";
    archive_read_free(a);
    return nullptr;
  }
  return a;
}

}  // namespace pelzip
