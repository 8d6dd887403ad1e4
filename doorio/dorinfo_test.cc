#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/drop_kind_testing.h"
#include "doorio/test_fixture.h"

namespace doorio {
namespace {

using testing::DoorTest;
using testing::join_lines;

std::vector<std::string> dorinfo_lines() {
  return {
      "THE OLD MILL BBS", "JANE", "SYSOP", "COM2", "38400 BAUD,N,8,1", "0", "JOHN", "DOE",
      "SPRINGFIELD, IL",  "2",    "100",   "45",
  };
}

class DorinfoTest : public DoorTest {
 protected:
  OpenResult open_dorinfo(const std::vector<std::string>& lines, const std::string& name = "DORINFO1.DEF") {
    dir_.write(name, join_lines(lines));
    return door_open(dir_.file(name).c_str());
  }
};

TEST_F(DorinfoTest, ReadsARemoteCaller) {
  ASSERT_EQ(open_dorinfo(dorinfo_lines()), OpenResult::kOpened);
  const DoorSession& s = session();
  EXPECT_EQ(s.drop_kind, DropKind::kDorinfo);
  // The node field is the digit from the file name plus a blank, not a number.
  EXPECT_STREQ(s.node, "1 ");
  EXPECT_EQ(s.port, 2);
  EXPECT_STREQ(s.port_text, "2");
  // The rate line is "38400 BAUD,N,8,1"; only the five-character width cuts it down to the digits.
  EXPECT_STREQ(s.baud_text, "38400");
  EXPECT_EQ(s.local_mode, 0);
  EXPECT_EQ(s.local_display, 1);
  EXPECT_STREQ(s.first_name, "JOHN");
  EXPECT_STREQ(s.user_name, "JOHN DOE");
  EXPECT_STREQ(s.city, "SPRINGFIELD, IL");
  EXPECT_EQ(s.color, 1);
  EXPECT_EQ(s.ansi, 1);
  EXPECT_STREQ(s.security_text, "100");
  EXPECT_EQ(s.minutes_allowed, 45);
  EXPECT_STREQ(s.call_time, "00:00");  // the door's start, not the file's
  EXPECT_EQ(door_time_left(), 45);
}

TEST_F(DorinfoTest, LocalCallSkipsTheRateLine) {
  auto lines = dorinfo_lines();
  // The fourth character gives the port, '0' - '0' = 0, and port 0 makes the reader store "Local"
  // in place of the 19200 below.
  lines[3] = "COM0";
  lines[4] = "19200";
  ASSERT_EQ(open_dorinfo(lines), OpenResult::kOpened);
  EXPECT_EQ(session().port, 0);
  EXPECT_STREQ(session().baud_text, "Local");
  EXPECT_EQ(session().local_mode, 1);
}

TEST_F(DorinfoTest, GraphicsNumberGivesColourByItsSecondBit) {
  struct Case {
    const char* graphics;
    // The reader takes (n >> 1) & 1: 1 gives 0, while 2 and 3 give 1. Empty and non-numeric text
    // read as 0.
    uint16_t color;
  } cases[] = {{"0", 0}, {"1", 0}, {"2", 1}, {"3", 1}, {"", 0}, {"X", 0}};
  for (const Case& c : cases) {
    door_reset_for_testing();
    auto lines = dorinfo_lines();
    lines[9] = c.graphics;
    ASSERT_EQ(open_dorinfo(lines), OpenResult::kOpened) << c.graphics;
    EXPECT_EQ(session().color, c.color) << c.graphics;
    EXPECT_EQ(session().ansi, c.color) << c.graphics;
  }
}

TEST_F(DorinfoTest, LongNamesAreCutToTheirWidths) {
  auto lines = dorinfo_lines();
  lines[6] = "BARTHOLOMEW-MAXIMILIAN";  // 22
  lines[7] = "VANDERSLOOT";
  lines[8] = std::string(40, 'C');
  lines[10] = "1234567";
  ASSERT_EQ(open_dorinfo(lines), OpenResult::kOpened);
  EXPECT_STREQ(session().first_name, "BARTHOLOMEW-MAX");
  // First and last name are joined before the cut: 22 characters, a blank and two letters of the
  // last name fill the 25.
  EXPECT_STREQ(session().user_name, "BARTHOLOMEW-MAXIMILIAN VA");
  EXPECT_EQ(std::string(session().city), std::string(24, 'C'));
  EXPECT_STREQ(session().security_text, "12345");
}

TEST_F(DorinfoTest, NodeComesFromTheFileName) {
  struct Case {
    const char* name;
    const char* node;
  } cases[] = {{"DORINFO1.DEF", "1 "}, {"dorinfo7.def", "7 "}, {"DORINFO", ""}};
  // The digit is taken from the path as written, so lower case matches too, and a path that ends
  // at DORINFO leaves the node empty.
  for (const Case& c : cases) {
    door_reset_for_testing();
    ASSERT_EQ(open_dorinfo(dorinfo_lines(), c.name), OpenResult::kOpened) << c.name;
    EXPECT_STREQ(session().node, c.node) << c.name;
  }
}

TEST_F(DorinfoTest, ShortAndHostileFilesNeverOverrun) {
  const std::string whole = join_lines(dorinfo_lines());
  std::vector<std::string> inputs = testing::hostile_texts();
  // Adds each proper prefix of a good file, from empty up to one byte short, so the text breaks
  // off at every possible place.
  for (size_t n = 0; n < whole.size(); ++n) inputs.push_back(whole.substr(0, n));
  for (const std::string& text : inputs) {
    door_reset_for_testing();
    dir_.write("DORINFO1.DEF", text);
    const OpenResult code = door_open(dir_.file("DORINFO1.DEF").c_str());
    // Size alone decides: one byte is refused, while an empty file opens and gives empty lines.
    EXPECT_EQ(code, text.size() == 1 ? OpenResult::kUnusable : OpenResult::kOpened) << text.size();
    testing::expect_fields_fit(session(), std::to_string(text.size()) + " bytes");
    door_close();
  }
}

TEST_F(DorinfoTest, MissingFileAndOneByte) {
  EXPECT_EQ(door_open(dir_.file("DORINFO1.DEF").c_str()), OpenResult::kCannotOpen);
  dir_.write("DORINFO1.DEF", "J");
  EXPECT_EQ(door_open(dir_.file("DORINFO1.DEF").c_str()), OpenResult::kUnusable);
}

}  // namespace
}  // namespace doorio
