// The ZIP container pelzip writes: local headers, the central directory and
// the end records, with ZIP64 fields wherever a size, an offset or the
// member count does not fit the classic ones. The member data (deflated
// elsewhere) is passed through as it is.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "host/file.h"

namespace pelzip {

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

struct MemberRecord {
  std::string name;
  uint16_t method = kDeflated;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  uint64_t offset = 0;  // of the local header
  time_t mtime = 0;
  // The local header holds the sizes in a ZIP64 field (decided before the
  // data is written, from the size the member is expected to have).
  bool zip64_local = false;
};

// Whether a member of this many bytes (-1: not known) may not fit the
// classic 32-bit sizes once deflated, so that its local header needs ZIP64.
bool needs_zip64_local(int64_t expected_size);

std::string local_header(const MemberRecord& m);
std::string central_header(const MemberRecord& m);
// The ZIP64 end record and locator when they are needed, then the classic end record.
std::string end_records(uint64_t entries, uint64_t directory_offset, uint64_t directory_size);

// Writes an archive into file from its current position on. Offsets and the
// compressed size are taken from the file's position, so whatever is
// written to file between begin() and end() is the member's data.
class ZipWriter {
 public:
  explicit ZipWriter(host::File* file) : file_(file) {}

  // Writes the local header; the sizes and CRC are filled in by end().
  bool begin(const std::string& name, time_t mtime, uint16_t method, int64_t expected_size);
  bool write(const void* data, int64_t n);
  bool end(uint32_t crc, uint64_t uncompressed);
  // The central directory and the end records.
  bool finish();

  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what);

  host::File* file_;
  std::vector<MemberRecord> members_;
  int64_t data_start_ = 0;
  std::string error_;
};

}  // namespace pelzip
