// The intake with the door's own archiver: a reply packet built byte by byte
// as a ZIP, unpacked by pelzip -x, posted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/fs.h"
#include "records/config.h"
#include "reply/crc32.h"
#include "reply/post_replies.h"
#include "reply/rep_intake.h"
#include "reply/reply_test_board.h"

namespace reply {
namespace {

using testing::message_file;
using testing::Reply;
using testing::ReplyBoard;

using host::testing::le16;

// A ZIP of stored (uncompressed) members, names as given.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members) {
  auto size = [](const auto& s) { return static_cast<int>(s.size()); };
  std::string local, central;
  for (const auto& [name, data] : members) {
    const uint32_t crc = ~crc32_extend(0xFFFFFFFFu, data.data(), data.size());
    std::string common = le16(10) + le16(0) + le16(0) + le16(0) + le16(0x5A21) + testing::le32(crc) +
                         testing::le32(size(data)) + testing::le32(size(data)) + le16(size(name)) + le16(0);
    central += std::string("PK\x01\x02", 4) + le16(20) + common + le16(0) + le16(0) + le16(0) + testing::le32(0) +
               testing::le32(size(local)) + name;
    local += std::string("PK\x03\x04", 4) + common + name + data;
  }
  return local + central + std::string("PK\x05\x06", 4) + le16(0) + le16(0) + le16(size(members)) +
         le16(size(members)) + testing::le32(size(central)) + testing::le32(size(local)) + le16(0);
}

class PelzipIntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string build = host::env("PELORIN_BUILD_DIR");
    if (build.empty() || !host::file_exists(build + "/tools/pelzip/pelzip")) GTEST_SKIP() << "pelzip not built";
    std::snprintf(board.config.packer[2], records::kPackerSize, "%s -x", pelzip.c_str());
  }
  std::string pelzip = "pelzip";  // found on PATH, as a sysop names it
  ReplyBoard board{3};
  testing::RecordingView view;
};

TEST_F(PelzipIntakeTest, UnpacksAndPosts) {
  Reply r;
  r.subject = "Through pelzip";
  board.dir().write("work/MYBBS.REP", zip_of({{"MYBBS.MSG", message_file({r})}}));
  const RepIntake packet = unpack_rep(board.reply_call(view));
  ASSERT_TRUE(packet.accepted);
  StopPoint stop;
  EXPECT_EQ(post_replies(board.reply_call(view), packet, stop).count, 1);
  EXPECT_EQ(testing::ltext_at(board.ptr(1, 0), 111), "Through pelzip");
}

// A hostile packet: the unsafe members are refused (and the caller is told),
// nothing lands outside the work directory, and since the unpacker failed
// nothing is posted.
TEST_F(PelzipIntakeTest, RefusedMembersAreReportedAndNotWritten) {
  board.dir().write("work/MYBBS.REP",
                    zip_of({{"../EVIL.TXT", "x"}, {"/tmp/ABSOLUTE.TXT", "x"}, {"MYBBS.MSG", message_file({Reply()})}}));
  ASSERT_FALSE(unpack_rep(board.reply_call(view)).accepted);
  EXPECT_FALSE(std::filesystem::exists(board.dir().path() + "EVIL.TXT"));
  EXPECT_NE(board.log().find("* Unpacking MYBBS.REP: " + pelzip + " failed or refused it (code 1), nothing posted"),
            std::string::npos);
  EXPECT_EQ(board.count(1), 0);
}

// A damaged archive: pelzip's refusal is shown and logged, nothing is
// posted, and the packet is not taken as the caller's last one.
TEST_F(PelzipIntakeTest, DamagedPacketIsRefusedAndStaysAcceptable) {
  std::string zip = zip_of({{"MYBBS.MSG", message_file({Reply()})}});
  for (const std::string& damaged : {std::string("not an archive at all"), zip.substr(0, zip.size() / 2)}) {
    SCOPED_TRACE(damaged.size());
    board.dir().write("work/MYBBS.REP", damaged);
    std::filesystem::remove(board.dir().path() + "work/MYBBS.MSG");
    const size_t seen = board.log().size();
    ASSERT_FALSE(unpack_rep(board.reply_call(view)).accepted);
    EXPECT_NE(board.log().find("* Unpacking MYBBS.REP: " + pelzip + " failed or refused it (code ", seen),
              std::string::npos);
    EXPECT_EQ(board.count(1), 0);
    EXPECT_EQ(board.settings.last_rep_crc, 0u);
  }
}

}  // namespace
}  // namespace reply
