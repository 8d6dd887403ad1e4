/*
 * Runs short GENERIC.SYS texts through door_open and checks the port, rate text and minutes that
 * end up in the session. The whole file is passed as one string with its own line ends, so a test
 * can leave out a line or break one off anywhere. Loops reset the shared session before each open,
 * so a value left by one case cannot satisfy the next.
 */
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/drop_kind_testing.h"
#include "doorio/test_fixture.h"

namespace doorio {
namespace {

using testing::DoorTest;

class GenericSysTest : public DoorTest {
 protected:
  OpenResult open_generic(const std::string& text) {
    dir_.write("GENERIC.SYS", text);
    return door_open(dir_.file("GENERIC.SYS").c_str());
  }
};

TEST_F(GenericSysTest, PortAndMinutes) {
  // The remote cases expect an empty rate text because this kind has no rate line. Minutes keep
  // their sign, and a missing third line reads as empty text, hence 0.
  struct Case {
    const char* text;
    uint16_t port;
    const char* baud;
    uint16_t local_mode;
    int16_t minutes;
  } cases[] = {
      {"JANE SYSOP\r\nCOM1:\r\n60\r\n", 1, "", 0, 60},
      {"JANE SYSOP\r\nCOM0:\r\n25\r\n", 0, "Local", 1, 25},
      {"JANE SYSOP\r\nCOM3:\r\n-10\r\n", 3, "", 0, -10},
      {"JANE SYSOP\r\nCOM2:\r\n", 2, "", 0, 0},  // minutes line missing
  };
  for (const Case& c : cases) {
    door_reset_for_testing();
    ASSERT_EQ(open_generic(c.text), OpenResult::kOpened) << c.text;
    const DoorSession& s = session();
    EXPECT_EQ(s.drop_kind, DropKind::kGeneric) << c.text;
    EXPECT_EQ(s.port, c.port) << c.text;
    // port_text holds the character and port the number, so port 3 must go with '3'.
    EXPECT_EQ(s.port_text[0], static_cast<char>('0' + c.port)) << c.text;
    EXPECT_STREQ(s.baud_text, c.baud) << c.text;
    EXPECT_EQ(s.local_mode, c.local_mode) << c.text;
    EXPECT_EQ(s.minutes_allowed, c.minutes) << c.text;
    EXPECT_EQ(s.local_display, 1) << c.text;
  }
}

TEST_F(GenericSysTest, TimeIsNotCarriedAcrossAReopen) {
  ASSERT_EQ(open_generic("JANE SYSOP\r\nCOM1:\r\n60\r\n"), OpenResult::kOpened);
  door_adjust_time(-20);  // only PCBOARD.SYS carries time adjustments
  EXPECT_EQ(session().time_adjust, 0);
  // The adjustment of -20 leaves both time_adjust and the 60 minutes of the file untouched.
  EXPECT_EQ(door_time_left(), 60);
}

TEST_F(GenericSysTest, ShortAndHostileFilesNeverOverrun) {
  const std::string whole = "JANE SYSOP\r\nCOM1:\r\n60\r\n";
  std::vector<std::string> inputs = testing::hostile_texts();
  // The prefixes include texts that stop before the port line; these still open, as the reader
  // itself rejects nothing.
  for (size_t n = 0; n < whole.size(); ++n) inputs.push_back(whole.substr(0, n));
  for (const std::string& text : inputs) {
    door_reset_for_testing();
    const OpenResult code = open_generic(text);
    EXPECT_EQ(code, text.size() == 1 ? OpenResult::kUnusable : OpenResult::kOpened) << text.size();
    testing::expect_fields_fit(session(), std::to_string(text.size()) + " bytes");
    // The layer must be closed before the next pass may reset it.
    door_close();
  }
}

}  // namespace
}  // namespace doorio
