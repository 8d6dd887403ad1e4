// Block deflating against zlib's own inflate: every thread count gives the
// same stream, which inflates to the input, with the input's CRC.
#include "tools/pelzip/block_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace pelzip {
namespace {

std::string inflate_raw(const std::string& stream, bool* complete) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out;
  std::vector<unsigned char> buf(1 << 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = buf.data();
    z.avail_out = static_cast<uInt>(buf.size());
    r = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    if (r == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  *complete = r == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

// Lines of words, so back-references cross the block boundaries.
std::string text(size_t n) {
  static const char* const words[] = {"offline ", "mail ", "packet ", "conference ", "reply ", "sysop ", "door\r\n"};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n) s += words[rng() % 7];
  s.resize(n);
  return s;
}
std::string noise(size_t n) {
  std::mt19937 rng(11);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

struct Streamed {
  DeflateOutcome outcome;
  std::string stream;
};

// Hands the input over in reads of chunk bytes.
Streamed run(BlockDeflater* deflater, const std::string& input, size_t chunk = 5000) {
  Streamed s;
  size_t at = 0;
  s.outcome = deflater->deflate(
      [&](char* buf, int64_t n) -> int64_t {
        const size_t take = std::min({static_cast<size_t>(n), chunk, input.size() - at});
        std::memcpy(buf, input.data() + at, take);
        at += take;
        return static_cast<int64_t>(take);
      },
      [&](const char* data, int64_t n) {
        s.stream.append(data, static_cast<size_t>(n));
        return true;
      });
  return s;
}

TEST(BlockDeflateTest, EveryThreadCountMakesTheSameStreamOfTheInput) {
  const auto block = static_cast<size_t>(kDeflateBlock);
  struct Case {
    const char* what;
    std::string input;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"smaller than a block", text(1000)},
      {"exactly one block", text(block)},
      {"one block and one byte", text(block + 1)},
      {"several blocks", text(7 * block + 12345)},
      {"incompressible, several blocks", noise(3 * block + 99)},
  };
  // One deflater per thread count for all inputs, as a packer keeps it for its members.
  BlockDeflater one(1, 6), two(2, 6), seven(7, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Streamed first = run(&one, c.input);
    ASSERT_TRUE(first.outcome.ok) << first.outcome.error;
    EXPECT_EQ(first.outcome.bytes, c.input.size());
    EXPECT_EQ(first.outcome.crc, crc32(0, reinterpret_cast<const Bytef*>(c.input.data()),
                                       static_cast<uInt>(c.input.size())));
    bool complete = false;
    EXPECT_EQ(inflate_raw(first.stream, &complete), c.input);
    EXPECT_TRUE(complete);
    for (BlockDeflater* d : {&two, &seven}) {
      const Streamed other = run(d, c.input, 70000);
      ASSERT_TRUE(other.outcome.ok);
      EXPECT_EQ(other.outcome.crc, first.outcome.crc);
      EXPECT_EQ(other.stream, first.stream);
    }
  }
}

TEST(BlockDeflateTest, BlocksAreDeflatedWithTheInputBeforeThem) {
  // 16 KiB of noise over and over: each block after the first is all
  // back-references into the 32 KiB before it, when it is primed with them.
  const std::string unit = noise(16 << 10);
  std::string input;
  for (int i = 0; i < 64; ++i) input += unit;
  BlockDeflater deflater(4, 6);
  const Streamed s = run(&deflater, input);
  ASSERT_TRUE(s.outcome.ok);
  EXPECT_LT(s.stream.size(), 2 * unit.size());  // unprimed, each of the 8 blocks would take 16 KiB
  bool complete = false;
  EXPECT_EQ(inflate_raw(s.stream, &complete), input);
}

TEST(BlockDeflateTest, FailingSourceOrSinkFailsTheStream) {
  const std::string input = text(5 * static_cast<size_t>(kDeflateBlock));
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    BlockDeflater deflater(threads, 6);
    int64_t given = 0;
    DeflateOutcome o = deflater.deflate(
        [&](char* buf, int64_t n) -> int64_t {
          if (given > 2 * kDeflateBlock) return -1;
          std::memcpy(buf, input.data() + given, static_cast<size_t>(n));
          given += n;
          return n;
        },
        [](const char*, int64_t) { return true; });
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.error.empty());  // the source's own failure

    int writes = 0;
    o = deflater.deflate(
        [&, at = size_t{0}](char* buf, int64_t n) mutable -> int64_t {
          const size_t take = std::min(static_cast<size_t>(n), input.size() - at);
          std::memcpy(buf, input.data() + at, take);
          at += take;
          return static_cast<int64_t>(take);
        },
        [&](const char*, int64_t) { return ++writes < 2; });
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(writes, 2);  // nothing written after the failed write

    // The deflater still works afterwards.
    const Streamed s = run(&deflater, input);
    ASSERT_TRUE(s.outcome.ok);
    bool complete = false;
    EXPECT_EQ(inflate_raw(s.stream, &complete), input);
    EXPECT_TRUE(complete);
  }
}

}  // namespace
}  // namespace pelzip
