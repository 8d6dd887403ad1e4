// ZIP records, little-endian, as the ZIP application note lays them out.
#include "tools/pelzip/zip_writer.h"

#include <sys/stat.h>

#include "host/clock.h"
#include "host/fs.h"

namespace pelzip {
namespace {

// Turns member records into ZIP headers and writes them around data that comes from elsewhere. For
// each member ZipWriter needs begin(), then the data, then end(): begin() writes a local header
// with empty sizes, and end() works out the sizes and patches them in. The records pile up in
// members_ until finish() turns them into the central directory and the end records. The free
// functions only build byte strings, so they can be checked without a file. A value that reaches
// the all-ones marker of its classic field moves to a ZIP64 field.
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFFu;
constexpr uint16_t kVersionClassic = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kMadeByUnix = 3 << 8;
constexpr uint16_t kZip64Tag = 0x0001;
constexpr uint16_t kTimestampTag = 0x5455;  // Info-ZIP's extended timestamp: the mtime to the second
constexpr int kLocalFixed = 30;
// Signature 4, version 2, flags 2, method 2, time and date 4 make 14. put_common fixes this order,
// so a change there has to be matched here and in kLocalFixed.
constexpr int kLocalSizesAt = 14;  // CRC, compressed and uncompressed size

void put(std::string* out, uint64_t v, int bytes) {
  // Lowest byte first, whatever the host's byte order: 0x0314 in two bytes comes out as 14 03.
  // Higher bytes than asked for are dropped.
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// DOS date and time of the local time; before 1980 (the format's start) as
// 1980-01-01 00:00, after 2107 as its last second.
void put_dos_time(std::string* out, time_t mtime) {
  struct tm t = host::local_time(mtime);
  int year = t.tm_year + 1900;
  uint32_t time = 0;
  uint32_t date = (0 << 9) | (1 << 5) | 1;
  if (year > 2107) {
    time = (23 << 11) | (59 << 5) | 29;
    date = (127 << 9) | (12 << 5) | 31;
  } else if (year >= 1980) {
    // Seconds are kept in steps of two, so 13:45:31 is stored as 13, 45, 15 and reads back as
    // 13:45:30. The timestamp field carries the exact second.
    time = static_cast<uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    date = static_cast<uint32_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  }
  put(out, time, 2);
  put(out, date, 2);
}

// The range of a signed 32-bit time. Outside it the extra field is left out and only the DOS time
// remains.
bool has_timestamp(time_t mtime) { return mtime >= 0 && mtime <= 0x7FFFFFFF; }

void put_timestamp(std::string* extra, time_t mtime) {
  if (!has_timestamp(mtime)) return;
  put(extra, kTimestampTag, 2);
  // The field's length after tag and size: one flag byte and four bytes of time, nine bytes in all
  // with those two.
  put(extra, 5, 2);
  put(extra, 1, 1);  // the modification time only
  put(extra, static_cast<uint64_t>(mtime), 4);
}

// The sizes and offset of the central header that do not fit 32 bits.
struct Overflow {
  bool uncompressed, compressed, offset;
  bool any() const { return uncompressed || compressed || offset; }
};
Overflow overflow(const MemberRecord& m) {
  // The largest 32-bit value itself counts as overflow, since readers take it as the sign to look
  // in the ZIP64 field.
  return {m.uncompressed >= kMax32, m.compressed >= kMax32, m.offset >= kMax32};
}

// An offset past the limit raises the version in the local header too, though that header has no
// offset field.
uint16_t version_needed(const MemberRecord& m) {
  return m.zip64_local || overflow(m).any() ? kVersionZip64 : kVersionClassic;
}

// The fields the local and central headers share, from the version needed
// up to the uncompressed size.
void put_common(std::string* out, const MemberRecord& m, bool sizes_in_zip64, bool zip64_compressed,
                bool zip64_uncompressed) {
  put(out, version_needed(m), 2);
  put(out, 0, 2);  // flags: names in code page 437, sizes in the header
  put(out, m.method, 2);
  put_dos_time(out, m.mtime);
  put(out, m.crc, 4);
  put(out, sizes_in_zip64 || zip64_compressed ? kMax32 : m.compressed, 4);
  put(out, sizes_in_zip64 || zip64_uncompressed ? kMax32 : m.uncompressed, 4);
}

}  // namespace

bool needs_zip64_local(int64_t expected_size) {
  if (expected_size < 0) return true;
  // Deflate adds a few bytes per stored block to data it cannot shrink.
  const uint64_t n = static_cast<uint64_t>(expected_size);
  // The allowance is 1/1024 of the size plus 1 KiB. The answer has to err towards ZIP64, because
  // the header's length is fixed before the data is written and end() can only refuse a member
  // that outgrows it.
  return n + (n >> 10) + 1024 >= kMax32;
}

std::string local_header(const MemberRecord& m) {
  std::string extra;
  // The local field holds both sizes or is not there at all, uncompressed first. In begin() they
  // are still zero and just reserve the 16 bytes.
  if (m.zip64_local) {
    put(&extra, kZip64Tag, 2);
    put(&extra, 16, 2);
    put(&extra, m.uncompressed, 8);
    put(&extra, m.compressed, 8);
  }
  put_timestamp(&extra, m.mtime);
  std::string out;
  put(&out, 0x04034b50, 4);
  put_common(&out, m, m.zip64_local, false, false);
  put(&out, m.name.size(), 2);
  put(&out, extra.size(), 2);
  return out + m.name + extra;
}

std::string central_header(const MemberRecord& m) {
  const Overflow o = overflow(m);
  std::string extra;
  if (o.any()) {
    put(&extra, kZip64Tag, 2);
    // Each bool counts as 0 or 1, so two overflowing values give a length of 16. The values that
    // do fit are left out, and the order of the rest is fixed.
    put(&extra, 8 * (o.uncompressed + o.compressed + o.offset), 2);
    if (o.uncompressed) put(&extra, m.uncompressed, 8);
    if (o.compressed) put(&extra, m.compressed, 8);
    if (o.offset) put(&extra, m.offset, 8);
  }
  put_timestamp(&extra, m.mtime);
  std::string out;
  put(&out, 0x02014b50, 4);
  put(&out, kMadeByUnix | version_needed(m), 2);
  put_common(&out, m, false, o.compressed, o.uncompressed);
  put(&out, m.name.size(), 2);
  put(&out, extra.size(), 2);
  put(&out, 0, 2);  // comment
  put(&out, 0, 2);  // disk
  put(&out, 0, 2);  // internal attributes
  // The upper half of the external attributes is the Unix mode; each member is listed as a regular
  // file with mode 0644.
  put(&out, static_cast<uint64_t>(S_IFREG | 0644) << 16, 4);
  put(&out, o.offset ? kMax32 : m.offset, 4);
  return out + m.name + extra;
}

std::string end_records(uint64_t entries, uint64_t directory_offset, uint64_t directory_size) {
  const bool many = entries >= kMax16;
  const bool big = directory_size >= kMax32;
  const bool far = directory_offset >= kMax32;
  std::string out;
  if (many || big || far) {
    // The ZIP64 end record directly follows the directory, so it starts at the sum of the two. The
    // locator passes this on to readers that come from the end of the file.
    const uint64_t record_at = directory_offset + directory_size;
    put(&out, 0x06064b50, 4);
    put(&out, 44, 8);  // the record's size after this field
    put(&out, kMadeByUnix | kVersionZip64, 2);
    put(&out, kVersionZip64, 2);
    put(&out, 0, 4);  // this disk
    put(&out, 0, 4);  // the directory's disk
    put(&out, entries, 8);
    put(&out, entries, 8);
    put(&out, directory_size, 8);
    put(&out, directory_offset, 8);
    put(&out, 0x07064b50, 4);
    put(&out, 0, 4);  // the record's disk
    put(&out, record_at, 8);
    put(&out, 1, 4);  // disks
  }
  put(&out, 0x06054b50, 4);
  put(&out, 0, 2);
  put(&out, 0, 2);
  put(&out, many ? kMax16 : entries, 2);
  put(&out, many ? kMax16 : entries, 2);
  put(&out, big ? kMax32 : directory_size, 4);
  put(&out, far ? kMax32 : directory_offset, 4);
  put(&out, 0, 2);  // comment
  return out;
}

bool ZipWriter::fail(const std::string& what) {
  error_ = what;
  return false;
}

bool ZipWriter::begin(const std::string& name, time_t mtime, uint16_t method, int64_t expected_size) {
  if (name.empty() || name.size() > kMax16) return fail(name + ": name too long for a ZIP member");
  const int64_t at = file_->tell();
  if (at < 0) return fail("write error: " + host::error_text(file_->error()));
  MemberRecord m;
  m.name = name;
  m.method = method;
  m.mtime = mtime;
  m.offset = static_cast<uint64_t>(at);
  m.zip64_local = needs_zip64_local(expected_size);
  const std::string header = local_header(m);
  if (!file_->write_all(header)) return fail("write error: " + host::error_text(file_->error()));
  // end() subtracts this from the file position to get the compressed size, so write() keeps no
  // count of its own.
  data_start_ = at + static_cast<int64_t>(header.size());
  members_.push_back(m);
  return true;
}

bool ZipWriter::write(const void* data, int64_t n) {
  if (file_->write(data, n) != n) return fail("write error: " + host::error_text(file_->error()));
  return true;
}

bool ZipWriter::end(uint32_t crc, uint64_t uncompressed) {
  MemberRecord& m = members_.back();
  const int64_t at = file_->tell();
  if (at < 0) return fail("write error: " + host::error_text(file_->error()));
  m.crc = crc;
  m.compressed = static_cast<uint64_t>(at - data_start_);
  m.uncompressed = uncompressed;
  if (!m.zip64_local && (m.compressed >= kMax32 || m.uncompressed >= kMax32))
    return fail(m.name + ": grew past 4 GiB while it was packed");
  // The local header again, now with the CRC and sizes; its length is the same.
  const std::string header = local_header(m);
  const std::string sizes = header.substr(kLocalSizesAt, 12);
  const auto start = static_cast<int64_t>(m.offset);
  bool ok = file_->write_at(start + kLocalSizesAt, sizes.data(), 12) == 12;
  if (ok && m.zip64_local) {
    // Past the fixed part, the name and the field's own tag and length: for an eight-letter name
    // 30 + 8 + 4 = 42.
    const size_t zip64_at = kLocalFixed + m.name.size() + 4;
    ok = file_->write_at(start + static_cast<int64_t>(zip64_at), header.data() + zip64_at, 16) == 16;
  }
  if (!ok) return fail("write error: " + host::error_text(file_->error()));
  return true;
}

bool ZipWriter::finish() {
  // Taken before the directory is written, as this is the directory's offset in the end records.
  const int64_t at = file_->tell();
  if (at < 0) return fail("write error: " + host::error_text(file_->error()));
  std::string directory;
  for (const MemberRecord& m : members_) directory += central_header(m);
  const std::string tail = end_records(members_.size(), static_cast<uint64_t>(at), directory.size());
  if (!file_->write_all(directory) || !file_->write_all(tail))
    return fail("write error: " + host::error_text(file_->error()));
  return true;
}

}  // namespace pelzip
