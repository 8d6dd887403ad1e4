// The ZIP records, and an archive past 4 GiB (a sparse file) as Info-ZIP
// and libarchive read it.
#include "tools/pelzip/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "host/process.h"
#include "host/testing/child_session.h"
#include "host/testing/temp_dir.h"
#include "tools/pelzip/archive_io.h"
#include "tools/pelzip/block_deflate.h"

namespace pelzip {
namespace {

using host::testing::TempDir;

// Checks the ZIP records byte by byte and then a real archive past 4 GiB. The record tests build
// headers and end records as strings, with no file, and read the fields back at fixed offsets
// through get and zip64_field. The archive test drives ZipWriter through its full order of calls
// on a sparse file, using crc_of_zeros for the checksum of the hole. It then has unzip and
// libarchive read the result, so that the writer is not judged by its own code alone.
uint64_t get(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  // Starts at the highest byte, the reverse of how the writer puts them: 14 03 gives 0x0314. The
  // cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the bits above it.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The values of the ZIP64 field among extra fields, or nothing without one.
std::optional<std::vector<uint64_t>> zip64_field(const std::string& extra) {
  // Walks field by field, since the timestamp field shares the extra data. With only that
  // nine-byte field, at moves from 0 to 9, no further header fits and the result is nothing.
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint64_t tag = get(extra, at, 2);
    const size_t size = get(extra, at + 2, 2);
    if (tag == 1) {
      std::vector<uint64_t> values;
      for (size_t v = 0; v + 8 <= size; v += 8) values.push_back(get(extra, at + 4 + v, 8));
      return values;
    }
    at += 4 + size;
  }
  return std::nullopt;
}

constexpr uint64_t kGiB = uint64_t{1} << 30;
// The all-ones value of a classic 32-bit field, held in 64 bits so that it compares directly with
// real sizes.
constexpr uint64_t kMarker = 0xFFFFFFFF;

// Each row sets the sizes and the offset and lists what the central ZIP64 field should then hold;
// an empty list means no such field.
TEST(ZipRecordsTest, Zip64FieldsWhereTheClassicOnesOverflow) {
  struct Case {
    const char* what;
    uint64_t uncompressed, compressed, offset;
    std::vector<uint64_t> zip64;  // the central ZIP64 field, in its order
  };
  const Case cases[] = {
      {"classic", 1000, 400, 100, {}},
      {"largest classic values", kMarker - 1, kMarker - 1, kMarker - 1, {}},
      {"the marker value itself", kMarker, 20, 0, {kMarker}},
      {"uncompressed past 4 GiB", 5 * kGiB, kGiB, 0, {5 * kGiB}},
      {"both sizes", 6 * kGiB, 5 * kGiB, 64, {6 * kGiB, 5 * kGiB}},
      {"offset only", 10, 8, 5 * kGiB, {5 * kGiB}},
      {"all three", 7 * kGiB, 6 * kGiB, 9 * kGiB, {7 * kGiB, 6 * kGiB, 9 * kGiB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberRecord m;
    m.name = "MESSAGES.DAT";
    m.crc = 0x12345678;
    m.uncompressed = c.uncompressed;
    m.compressed = c.compressed;
    m.offset = c.offset;
    m.mtime = 1'798'761'600;
    // The local header is decided by the estimate and the central one by the real values, so they
    // can differ. In the "largest classic values" row the estimate asks for a local ZIP64 field
    // while the central header needs none.
    m.zip64_local = needs_zip64_local(static_cast<int64_t>(c.uncompressed));
    // Version 45 is expected in both headers as soon as either of them has a ZIP64 field.
    const bool zip64 = !c.zip64.empty() || m.zip64_local;

    const std::string central = central_header(m);
    ASSERT_EQ(get(central, 0, 4), 0x02014b50u);
    EXPECT_EQ(get(central, 4, 2), 0x0300u | (zip64 ? 45 : 20));  // made on Unix
    EXPECT_EQ(get(central, 6, 2), zip64 ? 45u : 20u);
    EXPECT_EQ(get(central, 16, 4), 0x12345678u);
    EXPECT_EQ(get(central, 20, 4), c.compressed >= kMarker ? kMarker : c.compressed);
    EXPECT_EQ(get(central, 24, 4), c.uncompressed >= kMarker ? kMarker : c.uncompressed);
    EXPECT_EQ(get(central, 42, 4), c.offset >= kMarker ? kMarker : c.offset);
    ASSERT_EQ(get(central, 28, 2), m.name.size());
    EXPECT_EQ(central.substr(46, m.name.size()), m.name);
    const std::string central_extra = central.substr(46 + m.name.size(), get(central, 30, 2));
    // The total length shows that nothing follows the extra data, such as a comment.
    ASSERT_EQ(central.size(), 46 + m.name.size() + central_extra.size());
    std::optional<std::vector<uint64_t>> field = zip64_field(central_extra);
    EXPECT_EQ(field.has_value(), !c.zip64.empty());
    if (field) {
      EXPECT_EQ(*field, c.zip64);
    }

    const std::string local = local_header(m);
    ASSERT_EQ(get(local, 0, 4), 0x04034b50u);
    // In the "offset only" row this is 45 although the local header has no ZIP64 field of its own.
    EXPECT_EQ(get(local, 4, 2), zip64 ? 45u : 20u);
    const std::string local_extra = local.substr(30 + m.name.size(), get(local, 28, 2));
    ASSERT_EQ(local.size(), 30 + m.name.size() + local_extra.size());
    field = zip64_field(local_extra);
    // Has to be an ASSERT: the next lines dereference the field when the record says it is there.
    ASSERT_EQ(field.has_value(), m.zip64_local);
    if (m.zip64_local) {
      // Both sizes, and the classic ones marked.
      EXPECT_EQ(*field, (std::vector<uint64_t>{c.uncompressed, c.compressed}));
      EXPECT_EQ(get(local, 18, 4), kMarker);
      EXPECT_EQ(get(local, 22, 4), kMarker);
    } else {
      EXPECT_EQ(get(local, 18, 4), c.compressed);
      EXPECT_EQ(get(local, 22, 4), c.uncompressed);
    }
  }
}

TEST(ZipRecordsTest, LocalHeaderTakesZip64WhenDeflateMightPassTheClassicSizes) {
  EXPECT_FALSE(needs_zip64_local(0));
  // 4,194,304,000 bytes plus 4,096,000 for the 1/1024 share plus 1,024 make 4,198,401,024, still
  // below the limit of 4,294,967,295.
  EXPECT_FALSE(needs_zip64_local(int64_t{4000} << 20));
  // The flat 1,024 bytes alone bring this size up to the marker, so it is no longer classic.
  EXPECT_TRUE(needs_zip64_local(static_cast<int64_t>(kMarker) - 1024));  // incompressible data grows
  EXPECT_TRUE(needs_zip64_local(static_cast<int64_t>(5 * kGiB)));
  EXPECT_TRUE(needs_zip64_local(-1));  // size not known
}

TEST(ZipRecordsTest, EndRecordsWithZip64OnlyWhenNeeded) {
  struct Case {
    const char* what;
    uint64_t entries, offset, size;
  };
  // 65,534 is the last count the classic 16-bit field can hold, as 65,535 is its marker. The other
  // rows push one directory value at a time past 32 bits.
  const Case cases[] = {
      {"classic", 236, 7'000'000, 20'000},
      {"65,534 members", 65534, 1000, 2000},
      {"65,535 members", 65535, 1000, 2000},
      {"directory past 4 GiB", 3, 5 * kGiB, 150},
      {"directory larger than 4 GiB", 3, 100, 5 * kGiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool zip64 = c.entries >= 0xFFFF || c.offset >= kMarker || c.size >= kMarker;
    const std::string r = end_records(c.entries, c.offset, c.size);
    // 56 bytes of ZIP64 end record, 20 of locator and 22 of classic end record. The classic one is
    // present either way and comes last, so it is found from the end.
    ASSERT_EQ(r.size(), zip64 ? 56u + 20u + 22u : 22u);
    const size_t end = r.size() - 22;
    EXPECT_EQ(get(r, end, 4), 0x06054b50u);
    EXPECT_EQ(get(r, end + 8, 2), c.entries >= 0xFFFF ? 0xFFFF : c.entries);
    EXPECT_EQ(get(r, end + 10, 2), c.entries >= 0xFFFF ? 0xFFFF : c.entries);
    EXPECT_EQ(get(r, end + 12, 4), c.size >= kMarker ? kMarker : c.size);
    EXPECT_EQ(get(r, end + 16, 4), c.offset >= kMarker ? kMarker : c.offset);
    if (!zip64) continue;
    EXPECT_EQ(get(r, 0, 4), 0x06064b50u);
    EXPECT_EQ(get(r, 4, 8), 44u);
    EXPECT_EQ(get(r, 24, 8), c.entries);
    EXPECT_EQ(get(r, 32, 8), c.entries);
    EXPECT_EQ(get(r, 40, 8), c.size);
    EXPECT_EQ(get(r, 48, 8), c.offset);
    EXPECT_EQ(get(r, 56, 4), 0x07064b50u);
    // The locator starts at 56 and holds this offset 8 bytes in.
    EXPECT_EQ(get(r, 64, 8), c.offset + c.size);  // where the ZIP64 end record starts
    EXPECT_EQ(get(r, 72, 4), 1u);
  }
}

// CRC-32 of n zero bytes, by doubling, without touching n bytes.
uint32_t crc_of_zeros(uint64_t n) {
  uint32_t crc = 0;
  uint32_t power = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("\0"), 1));  // of 2^k zeros
  // Goes through the bits of n while power holds the CRC of k zeros. For n = 10, binary 1010, it
  // joins the runs of 2 and 8 zeros. The order of joining does not matter, since the runs are all
  // zeros.
  for (uint64_t k = 1; n > 0; k <<= 1, n >>= 1) {
    if (n & 1) crc = static_cast<uint32_t>(crc32_combine(crc, power, static_cast<z_off_t>(k)));
    // Two runs of k zeros joined give the CRC for 2k, ready for the next bit.
    power = static_cast<uint32_t>(crc32_combine(power, power, static_cast<z_off_t>(k)));
  }
  return crc;
}

std::string tool(const std::string& name) {
  std::string path = host::find_program(name);
  return path.empty() ? name : path;
}

// A stored member of 4 GiB and 10 zero bytes (a hole in a sparse file) and
// a deflated member after it: both sizes and the second offset need ZIP64.
TEST(ZipWriterTest, ArchivePast4GiBIsReadByUnzipAndLibarchive) {
  TempDir d;
  const uint64_t big = 4 * kGiB + 10;
  const std::string text = "Past the first four gibibytes.\r\n";
  {
    // The inner block ends the life of out and the writer before other programs open the archive.
    host::File out;
    ASSERT_TRUE(out.open(d.file("BIG.ZIP"), host::OpenMode::kCreateNew));
    ZipWriter zip(&out);
    // The expected size makes begin() reserve the local ZIP64 field, without which end() would
    // refuse a member this long.
    ASSERT_TRUE(zip.begin("HOLE.DAT", 1'798'761'600, kStored, static_cast<int64_t>(big))) << zip.error();
    // Moves past the data instead of writing it. end() takes the compressed size from the file
    // position, so the gap counts as member data and reads back as zeros. Where the seek fails,
    // the test is skipped.
    if (!out.seek(out.tell() + static_cast<int64_t>(big))) GTEST_SKIP() << "no sparse file of 4 GiB here";
    ASSERT_TRUE(zip.end(crc_of_zeros(big), big)) << zip.error();
    ASSERT_TRUE(zip.begin("AFTER.TXT", 1'798'761'600, kDeflated, static_cast<int64_t>(text.size())));
    BlockDeflater deflater(1, 6);
    // The reader hands over the whole text on its first call and reports the end on the second.
    bool given = false;
    DeflateOutcome o = deflater.deflate(
        [&](char* buf, int64_t) -> int64_t {
          if (given) return 0;
          given = true;
          text.copy(buf, text.size());
          return static_cast<int64_t>(text.size());
        },
        [&](const char* data, int64_t n) { return zip.write(data, n); });
    ASSERT_TRUE(o.ok);
    ASSERT_TRUE(zip.end(o.crc, o.bytes)) << zip.error();
    ASSERT_TRUE(zip.finish()) << zip.error();
  }

  // Info-ZIP: the listing (central directory) and a test of the member
  // behind the hole (its local header found through the ZIP64 offset).
  using host::testing::run_program_capture;
  host::testing::RunResult list = run_program_capture({tool("unzip"), "-l", d.file("BIG.ZIP")});
  ASSERT_EQ(list.exit_code, 0) << list.out << list.err;
  // The listing should show 4294967306, the full size, and not a value cut to 32 bits.
  EXPECT_NE(list.out.find(std::to_string(big) + "  "), std::string::npos) << list.out;
  // Naming the one member spares unzip from reading the 4 GiB hole.
  host::testing::RunResult test = run_program_capture({tool("unzip"), "-t", d.file("BIG.ZIP"), "AFTER.TXT"});
  EXPECT_EQ(test.exit_code, 0) << test.out << test.err;
  EXPECT_NE(test.out.find("testing: AFTER.TXT"), std::string::npos) << test.out;
  EXPECT_NE(test.out.find("No errors detected"), std::string::npos) << test.out;

  // libarchive: the big member's size from its headers, the other's bytes.
  host::File in;
  ASSERT_TRUE(in.open(d.file("BIG.ZIP"), host::OpenMode::kRead));
  ReadSource source{&in, {}};
  std::string error;
  struct archive* a = open_zip_reader(&source, &error);
  ASSERT_NE(a, nullptr) << error;
  struct archive_entry* e = nullptr;
  ASSERT_EQ(archive_read_next_header(a, &e), ARCHIVE_OK) << archive_error_string(a);
  EXPECT_STREQ(archive_entry_pathname(e), "HOLE.DAT");
  EXPECT_EQ(archive_entry_size(e), static_cast<int64_t>(big));
  // Moving on without reading the first member's data makes libarchive skip the hole, so the next
  // header is found only if the recorded size is right.
  ASSERT_EQ(archive_read_next_header(a, &e), ARCHIVE_OK) << archive_error_string(a);
  EXPECT_STREQ(archive_entry_pathname(e), "AFTER.TXT");
  // Larger than the text, so surplus bytes would show up in n and make the comparison fail.
  std::string read(100, '\0');
  la_ssize_t n = archive_read_data(a, read.data(), read.size());
  ASSERT_GE(n, 0) << archive_error_string(a);
  EXPECT_EQ(read.substr(0, static_cast<size_t>(n)), text);
  // Shows that there are exactly two members and that the directory ends cleanly.
  EXPECT_EQ(archive_read_next_header(a, &e), ARCHIVE_EOF);
  archive_read_free(a);
}

}  // namespace
}  // namespace pelzip
