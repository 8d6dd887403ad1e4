#include "qwk/packet_extras.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "qwk/qwk_test_board.h"

namespace qwk {
namespace {

using testing::Board;

class PacketExtrasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(b.home.path() + "gen");
    std::filesystem::create_directories(b.home.path() + "bull");
    testing::write_all(b.home.path() + "bull/BULLET1.BBS", "new");
    std::strcpy(doorio::door_records().session.gen_dir, (b.home.path() + "gen/").c_str());
    b.table.bulletin_dir = b.home.path() + "bull/";
  }
  void TearDown() override { doorio::door_records().session = doorio::DoorSession{}; }

  Board b;
};

// The progress text shows while a step runs and is taken back when it is
// done; a missing area file is reported after it, and the text stays. Each
// step runs only when the caller asked for it.
TEST_F(PacketExtrasTest, ProgressTextsAndTheMissingAreaFile) {
  const struct {
    int files_scan, bulletin_scan;
    bool area_file;
    const char* shown;  // what the caller is told
    const char* log;
  } cases[] = {
      {0, 0, false, "", ""},
      {255, 0, true, "new files\nnew files done\n", ""},
      {0, 1, false, "bulletins\nbulletins done\n", ""},
      {255, 1, false, "new files\nreport TEXT47\nbulletins\nbulletins done\n", "TEXT47\r\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    std::filesystem::remove(b.home.file("PELORIN.LOG"));
    std::filesystem::remove(b.home.path() + "gen/SFFAREA.DAT");
    std::filesystem::remove(b.work("NEWFILES.DAT"));
    std::filesystem::remove(b.work("BLT-1.1"));
    std::string area(256, '\0');
    area[167] = 1;  // left out of scans: the list needs no file of its own
    if (c.area_file) testing::write_all(b.home.path() + "gen/SFFAREA.DAT", area);
    b.user.files_scan = static_cast<uint8_t>(c.files_scan);
    b.user.bulletin_scan = static_cast<uint8_t>(c.bulletin_scan);
    testing::RecordingPacketView view;
    add_new_files_and_bulletins(b.packet_call(view));
    EXPECT_EQ(view.text(), c.shown) << c.files_scan << c.bulletin_scan;
    EXPECT_EQ(b.log(), c.log) << c.files_scan << c.bulletin_scan;
    EXPECT_EQ(std::filesystem::exists(b.work("NEWFILES.DAT")), c.area_file);
    EXPECT_EQ(std::filesystem::exists(b.work("BLT-1.1")), c.bulletin_scan != 0);
  }
}

}  // namespace
}  // namespace qwk
