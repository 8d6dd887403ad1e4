// The packet's buffered output: what goes in comes out in order, however
// the buffer is cut into writes, and a failed write is remembered.
#include "qwk/buffered_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/env.h"
#include "host/testing/fake_env.h"
#include "host/testing/temp_dir.h"
#include "host/write_fault.h"

namespace qwk {
namespace {

// Records of a few sizes, each of its own byte, so a record lost, doubled or
// moved shows in the file.
std::string record(size_t size, size_t i) { return std::string(size, static_cast<char>('A' + i % 26)); }

struct OutputCase {
  const char* what;
  std::string existing;  // the file before (appended to)
  std::vector<size_t> sizes;
  bool in_place;  // through reserve and commit, else write
};

// Each case for both buffer sizes: the sizes given relative to the buffer.
std::vector<OutputCase> output_cases(size_t buffer) {
  const size_t quarter = buffer / 4;
  return {
      {"small records after a banner", std::string(128, 'b'), std::vector<size_t>(3 * buffer / 300, 300), false},
      {"built in place after a banner", std::string(128, 'b'), std::vector<size_t>(3 * buffer / 300, 300), true},
      {"records filling the buffer exactly", "", std::vector<size_t>(10, quarter), true},
      {"records of varied sizes", std::string(100, 'b'), {70000, 5, buffer - 3, 65536, quarter + 7, 1, 131072}, true},
      {"a record larger than the buffer", std::string(7, 'b'), {1000, buffer + 10, 3, buffer, 20}, false},
      {"no record", "x", {}, false},
  };
}

TEST(BufferedFile, WritesEverythingInOrder) {
  for (const size_t buffer : {BufferedFile::kBufferSize, BufferedFile::kLargeBufferSize}) {
    for (const OutputCase& c : output_cases(buffer)) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(buffer);
      host::testing::TempDir d;
      d.write("OUT", c.existing);
      BufferedFile f(buffer);
      ASSERT_TRUE(f.open(d.file("OUT"), host::OpenMode::kAppend));
      std::string expected = c.existing;
      for (size_t i = 0; i < c.sizes.size(); ++i) {
        const std::string r = record(c.sizes[i], i);
        expected += r;
        if (c.in_place && r.size() <= buffer) {
          uint8_t* room = f.reserve(r.size());
          ASSERT_NE(room, nullptr);
          std::memcpy(room, r.data(), r.size());
          f.commit(r.size());
        } else {
          ASSERT_TRUE(f.write(r.data(), r.size()));
        }
      }
      EXPECT_TRUE(f.close());
      EXPECT_EQ(d.read("OUT"), expected);
    }
  }
}

// The disk fills part-way through the second buffer's worth: the write that
// fails says so, and nothing written after it reaches the file.
TEST(BufferedFile, RemembersAFailedWrite) {
  host::testing::TempDir d;
  host::testing::FakeEnv env;
  host::ScopedEnv installed(&env);
  BufferedFile f;
  ASSERT_TRUE(f.open(d.file("OUT"), host::OpenMode::kCreate));
  env.write_faults().arm({"OUT", 100000, host::WriteFault::Action::kNoSpace});
  const std::string r = record(1000, 0);
  bool failed = false;
  for (int i = 0; i < 600 && !failed; ++i) failed = !f.write(r.data(), r.size());
  env.write_faults().clear();
  EXPECT_TRUE(failed);
  EXPECT_FALSE(f.ok());
  EXPECT_EQ(f.error(), ENOSPC);
  EXPECT_FALSE(f.write(r.data(), r.size()));
  EXPECT_EQ(f.reserve(10), nullptr);
  EXPECT_FALSE(f.close());
  EXPECT_LE(d.read("OUT").size(), 100000u);
}

}  // namespace
}  // namespace qwk
