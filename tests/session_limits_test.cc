// The limits that end a call without the caller's say: keyboard inactivity
// and the caller's time, run on a fast door clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"

namespace tests {
namespace {

const std::string kVersion =
    "Pelorin v1.14\xE1"
    "3";
const std::regex kClosed("    ----- Closed DOOR Pelorin at \\d\\d:\\d\\d:\\d\\d -----");

struct LimitCase {
  const char* name;
  int minutes_left;
  const char* message;  // what door_close shows the caller
  const char* logged;   // the text-table entry logged before the Closed line
  int bells;            // inactivity warnings before the end, at least
};

TEST(SessionLimits, EndTheCallWithTheirMessageAndLogLine) {
  const LimitCase cases[] = {
      {"inactivity", 60, "\r\n\aAutomatic disconnect, Keyboard Timeout!", "    TEXT43", 4},
      {"time used up", 2, "\r\n\a Returning to system, time Expired!", "    TEXT45", 1},
  };
  for (const auto& c : cases) {
    DoorHome home;
    DoorSys door;
    door.minutes_left = c.minutes_left;
    install_default_home(home, door);
    // Sixty times faster: a door minute is a second.
    auto s = start_door(home, scaled(60));
    ASSERT_TRUE(s->read_until("Pelorin Command? ", kWaitMs)) << c.name << s->output();
    ASSERT_TRUE(s->read_to_eof(60000)) << c.name;
    std::string rest = s->unmatched_output();
    const std::string end = "\r\n  " + kVersion + "\r\n\r\n" + c.message;
    ASSERT_GE(rest.size(), end.size()) << c.name << rest;
    EXPECT_EQ(rest.substr(rest.size() - end.size()), end) << c.name;
    // The warnings are single bells sent to the caller, one per idle minute;
    // then the unfinished prompt ends with its line end.
    std::string before = rest.substr(0, rest.size() - end.size());
    EXPECT_GE(static_cast<int>(std::count(before.begin(), before.end(), '\a')), c.bells) << c.name << before;
    EXPECT_EQ(before, std::string(before.size() - 2, '\a') + "\r\n") << c.name;
    EXPECT_EQ(s->wait_exit(kWaitMs), 0) << c.name;

    auto lines = log_lines(home.gen_dir() + "CALLERS.TMP");
    ASSERT_EQ(lines.size(), 3u) << c.name;
    EXPECT_EQ(lines[1], c.logged) << c.name;
    EXPECT_TRUE(std::regex_match(lines[2], kClosed)) << c.name;
  }
}

TEST(SessionLimits, KeysRestartTheInactivityCount) {
  DoorHome home;
  install_default_home(home);
  auto s = start_door(home, scaled(60));
  ASSERT_TRUE(s->read_until("Pelorin Command? ", kWaitMs));
  // A key every door half-minute or so keeps the caller on past five minutes.
  for (int i = 0; i < 14; ++i) {
    s->read_for(500);
    ASSERT_TRUE(s->send("X\r")) << i;
  }
  ASSERT_TRUE(s->read_until("Expert Mode", kWaitMs));
  EXPECT_EQ(s->output().find("Keyboard Timeout"), std::string::npos);
  EXPECT_EQ(s->output().find('\a'), std::string::npos) << "no warning either";
  ASSERT_TRUE(s->send("Q\r"));
  EXPECT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
}

}  // namespace
}  // namespace tests
