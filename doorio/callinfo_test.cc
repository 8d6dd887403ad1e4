/*
 * Writes CALLINFO.BBS files into the fixture's directory, opens them with door_open and compares
 * the session fields with the text that went in. The tests build on one good caller's lines, which
 * they change by index or cut short. Where a test opens several files, it resets the door before
 * each open, so that values left from the previous file can't satisfy a check.
 */
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/drop_kind_testing.h"
#include "doorio/test_fixture.h"

namespace doorio {
namespace {

using testing::DoorTest;
using testing::join_lines;

// A CALLINFO.BBS of a caller at 9600 on COM2 (40 lines).
std::vector<std::string> callinfo_lines() {
  return {
      /*  1 */ "JOHN DOE",
      "3",
      "SPRINGFIELD, IL",
      "100",
      "45",
      "COLOR",
      "SECRET",
      "17",
      /*  9 */ "60",
      "19:30",
      "19:30 12-31-26",
      "12-31-26",
      "A",
      "0",
      "250",
      "1000",
      /* 17 */ "12-31-26",
      "217 555-1234",
      "217 555-4321",
      "0",
      "0",
      "0",
      "24",
      "1",
      /* 25 */ "10",
      "20",
      "8",
      "1",
      "R",
      "N",
      "COM2",
      "0",
      /* 33 */ "38400",
      "1",
      "0",
      "Y",
      "0",
      "0",
      "3",
      "0",
  };
}

class CallinfoTest : public DoorTest {
 protected:
  OpenResult open_callinfo(const std::vector<std::string>& lines) {
    dir_.write("CALLINFO.BBS", join_lines(lines));
    return door_open(dir_.file("CALLINFO.BBS").c_str());
  }
};

TEST_F(CallinfoTest, ReadsARemoteCaller) {
  ASSERT_EQ(open_callinfo(callinfo_lines()), OpenResult::kOpened);
  const DoorSession& s = session();
  EXPECT_EQ(s.drop_kind, DropKind::kCallinfo);
  EXPECT_STREQ(s.user_name, "JOHN DOE");
  EXPECT_STREQ(s.first_name, "JOHN");
  EXPECT_STREQ(s.baud_text, "9600");
  EXPECT_STREQ(s.city, "SPRINGFIELD, IL");
  EXPECT_STREQ(s.security_text, "100");
  EXPECT_EQ(s.minutes_allowed, 45);
  // The reader takes the second-lowest bit of the distance from 'M': 'C' - 'M' is -10, halved -5,
  // which is odd and so gives 1.
  EXPECT_EQ(s.color, 1);
  EXPECT_EQ(s.ansi, 1);
  EXPECT_EQ(s.record_number, 17);
  EXPECT_STREQ(s.daily_k, "250");
  EXPECT_EQ(s.page_length, 24);
  EXPECT_STREQ(s.uploads, "10");
  EXPECT_STREQ(s.downloads, "20");
  EXPECT_EQ(s.port, 2);
  EXPECT_STREQ(s.port_text, "2");
  EXPECT_STREQ(s.dte_text, "38400");
  EXPECT_EQ(s.error_correcting, 1);
  EXPECT_STREQ(s.node, "3");
  EXPECT_EQ(s.local_mode, 0);
  EXPECT_STREQ(s.call_time, "00:00");  // line 10 gives way to the door's start
}

TEST_F(CallinfoTest, RateCodes) {
  struct Case {
    const char* code;
    const char* baud;
    uint16_t port;
    uint16_t local_mode;
  } cases[] = {
      {"0", "2400", 2, 0},  {"1", "300", 2, 0},   {"2", "1200", 2, 0}, {"3", "9600", 2, 0},
      {"4", "19200", 2, 0}, {"5", "Local", 0, 1}, {"9", "", 2, 0},     {"", "", 2, 0},
  };
  for (const Case& c : cases) {
    door_reset_for_testing();
    auto lines = callinfo_lines();
    lines[1] = c.code;
    ASSERT_EQ(open_callinfo(lines), OpenResult::kOpened) << c.code;
    EXPECT_STREQ(session().baud_text, c.baud) << c.code;
    EXPECT_EQ(session().port, c.port) << c.code;
    EXPECT_EQ(session().local_mode, c.local_mode) << c.code;
  }
}

TEST_F(CallinfoTest, LocalMarkerOnLine29) {
  auto lines = callinfo_lines();
  lines[28] = "L";
  ASSERT_EQ(open_callinfo(lines), OpenResult::kOpened);
  EXPECT_STREQ(session().baud_text, "Local");
  EXPECT_EQ(session().local_mode, 1);
}

TEST_F(CallinfoTest, ColourAndFlags) {
  struct Case {
    const char* graphics;
    const char* reliable;
    uint16_t color;
    uint16_t error_correcting;
  } cases[] = {{"COLOR", "Y", 1, 1}, {"MONO", "N", 0, 0}, {"mono", "y", 0, 1}, {"", "", 0, 0}};
  for (const Case& c : cases) {
    door_reset_for_testing();
    auto lines = callinfo_lines();
    lines[5] = c.graphics;
    lines[35] = c.reliable;
    ASSERT_EQ(open_callinfo(lines), OpenResult::kOpened) << c.graphics;
    EXPECT_EQ(session().color, c.color) << c.graphics;
    // No line of this format sets ANSI separately, so it follows colour. Lower-case "mono" gives 0
    // too: 'm' - 'M' is 32, halved 16, which is even.
    EXPECT_EQ(session().ansi, c.color) << c.graphics;
    EXPECT_EQ(session().error_correcting, c.error_correcting) << c.graphics;
  }
}

TEST_F(CallinfoTest, LongLinesAreCutToTheirWidths) {
  auto lines = callinfo_lines();
  lines[0] = "MAXIMILIANBARTHOLOMEW VANDERSLOOT-SMYTHE";
  lines[3] = "1000000";
  lines[32] = "115200";
  lines[38] = "123";
  ASSERT_EQ(open_callinfo(lines), OpenResult::kOpened);
  EXPECT_STREQ(session().user_name, "MAXIMILIANBARTHOLOMEW VAN");
  // The blank comes after 21 letters, so the first name is cut by its own width of 14, not at the
  // blank.
  EXPECT_STREQ(session().first_name, "MAXIMILIANBART");
  EXPECT_STREQ(session().security_text, "10000");
  EXPECT_STREQ(session().dte_text, "11520");
  EXPECT_STREQ(session().node, "12");
}

TEST_F(CallinfoTest, ShortAndHostileFilesNeverOverrun) {
  const std::string whole = join_lines(callinfo_lines());
  std::vector<std::string> inputs = testing::hostile_texts();
  // Adds the good file cut after 0, 1, 2 and so on up to all but its last byte, so that the text
  // ends once at each position within a line.
  for (size_t n = 0; n < whole.size(); ++n) inputs.push_back(whole.substr(0, n));
  for (const std::string& text : inputs) {
    door_reset_for_testing();
    dir_.write("CALLINFO.BBS", text);
    const OpenResult code = door_open(dir_.file("CALLINFO.BBS").c_str());
    // Only a one-byte file is refused; an empty one opens with empty fields.
    EXPECT_EQ(code, text.size() == 1 ? OpenResult::kUnusable : OpenResult::kOpened) << text.size();
    testing::expect_fields_fit(session(), std::to_string(text.size()) + " bytes");
    door_close();
  }
}

}  // namespace
}  // namespace doorio
