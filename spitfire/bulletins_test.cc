// New bulletins: the three scan modes, the colour variants, the stop at a
// missing number and the hour of the last packet.
#include "spitfire/bulletins.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/testing/file_time.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"
#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

namespace fs = std::filesystem;
using testing::BoardDir;

using host::testing::set_mtime;

// The last packet is set to 20 December 2026, 10:30, and files are dated around it. The board
// directory holds "bull" as the source and "work" as the target.
class BulletinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(board.path() + "bull");
    board.table().bulletin_dir = board.path() + "bull/";
    std::memcpy(user.last_packet_date, "261220", 6);
    std::memcpy(user.last_packet_time, "1030", 4);
  }
  // The environment belongs to the whole process, so a drive mapping left set would reach later
  // tests.
  void TearDown() override { unsetenv("PELORIN_DRIVE_Q"); }

  // The default date, the 21st at 12:30, is after the last packet, so tests that are not about
  // dates get bulletins that count as new.
  void bulletin(const std::string& name, const std::string& text, int day = 21, int hour = 12) {
    board.write("bull/" + name, text);
    set_mtime(board.file("bull/" + name), 2026, 12, day, hour, 30);
  }
  // The BLT-1.n files in WorkDir, by name, with their contents.
  std::vector<std::pair<std::string, std::string>> copied() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::directory_iterator(board.path() + "work")) {
      const std::string name = e.path().filename().string();
      out.emplace_back(name, board.read("work/" + name));
    }
    // directory_iterator gives no fixed order, so the list is sorted before it is compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  // WorkDir is emptied first, so copied() shows this scan's files alone and a test can scan
  // several times.
  void scan(int mode, int x) {
    fs::remove_all(board.path() + "work");
    fs::create_directories(board.path() + "work");
    user.bulletin_scan = static_cast<uint8_t>(mode);
    user.bulletin_x = static_cast<uint8_t>(x);
    copy_new_bulletins(user, board.table(), color, {board.path(), board.path() + "work/", false});
  }

  BoardDir board;
  records::UserSettings user;
  bool color = false;  // the caller's terminal shows colour
};

using Files = std::vector<std::pair<std::string, std::string>>;

// Mode 2 with x = 1 gives last 0, below first, which means no bulletins. Mode 7, which has no rule
// of its own, keeps the full 1-99.
TEST(BulletinRange, Modes) {
  const struct {
    int mode, x, first, last;
  } cases[] = {
      {1, 0, 1, 99}, {1, 50, 1, 99}, {2, 5, 1, 4}, {2, 1, 1, 0}, {3, 5, 5, 99}, {3, 0, 1, 99}, {7, 5, 1, 99},
  };
  for (const auto& c : cases) {
    BulletinRange r = bulletin_range(c.mode, c.x);
    EXPECT_EQ(r.first, c.first) << c.mode << "/" << c.x;
    EXPECT_EQ(r.last, c.last) << c.mode << "/" << c.x;
  }
}

// Numbers 4 and 7 are missing. A scan from 1 ends after 3, one from 5 ends after 6 and never
// reaches 8, and one from 4 ends at once.
TEST_F(BulletinTest, ModesStopAtTheFirstMissingNumber) {
  for (int n : {1, 2, 3, 5, 6, 8}) bulletin("BULLET" + std::to_string(n) + ".BBS", "B" + std::to_string(n));

  scan(1, 0);
  EXPECT_EQ(copied(), (Files{{"BLT-1.1", "B1"}, {"BLT-1.2", "B2"}, {"BLT-1.3", "B3"}}));
  scan(2, 3);
  EXPECT_EQ(copied(), (Files{{"BLT-1.1", "B1"}, {"BLT-1.2", "B2"}}));
  scan(3, 5);
  EXPECT_EQ(copied(), (Files{{"BLT-1.5", "B5"}, {"BLT-1.6", "B6"}}));
  scan(3, 4);
  EXPECT_EQ(copied(), Files{});
  scan(0, 0);
  EXPECT_EQ(copied(), Files{});
}

// An old bulletin is passed over without ending the scan: 1 and 4 are too old, yet 2, 3 and 5 are
// still copied.
TEST_F(BulletinTest, OnlyBulletinsFromTheLastPacketHourOn) {
  bulletin("BULLET1.BBS", "before", 20, 9);
  bulletin("BULLET2.BBS", "same hour", 20, 10);
  bulletin("BULLET3.BBS", "after", 20, 11);
  bulletin("BULLET4.BBS", "day before", 19, 23);
  bulletin("BULLET5.BBS", "next day", 21, 0);
  scan(1, 0);
  EXPECT_EQ(copied(), (Files{{"BLT-1.2", "same hour"}, {"BLT-1.3", "after"}, {"BLT-1.5", "next day"}}));
}

// Number 3 exists only as .CLR, so it is a gap for a caller without colour and a bulletin for one
// with it. Number 1 shows the fallback to .BBS.
TEST_F(BulletinTest, ColourCallersGetTheClrVariant) {
  bulletin("BULLET1.BBS", "plain 1");
  bulletin("BULLET2.BBS", "plain 2");
  bulletin("BULLET2.CLR", "colour 2");
  bulletin("BULLET3.CLR", "colour only 3");
  scan(1, 0);
  EXPECT_EQ(copied(), (Files{{"BLT-1.1", "plain 1"}, {"BLT-1.2", "plain 2"}}));
  color = true;
  scan(1, 0);
  EXPECT_EQ(copied(), (Files{{"BLT-1.1", "plain 1"}, {"BLT-1.2", "colour 2"}, {"BLT-1.3", "colour only 3"}}));
}

TEST_F(BulletinTest, DosBulletinDirectory) {
  bulletin("BULLET1.BBS", "one");
  setenv("PELORIN_DRIVE_Q", board.path().c_str(), 1);
  // The DOS path reaches the same files through the drive variable, although the directory on disk
  // is named "bull" in lower case.
  board.table().bulletin_dir = "Q:\\BULL\\";
  scan(1, 0);
  EXPECT_EQ(copied(), (Files{{"BLT-1.1", "one"}}));
  board.table().bulletin_dir = "R:\\BULL\\";  // no drive mapping: no bulletins
  scan(1, 0);
  EXPECT_EQ(copied(), Files{});
}

}  // namespace
}  // namespace spitfire
