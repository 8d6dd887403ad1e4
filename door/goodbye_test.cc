// The goodbye countdown run out on a modem line: farewell, hang-up, and the
// sysop's HANGUP string after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/startup.h"
#include "doorio/doorio.h"
#include "doorio/test_fixture.h"
#include "records/config.h"
#include "records/run_state.h"

namespace door {
namespace {

using doorio::testing::ModemLine;

// Each test talks to the door through a modem line that records what is sent, so text and DTR
// changes can be compared as one sequence.
class GoodbyeTest : public doorio::testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    env_.set_line(&modem_);
  }
  void TearDown() override {
    // An ASSERT that fails inside the loop returns with the door still open, so it is closed here
    // before the base class takes its own state down.
    if (doorio::door_is_open()) doorio::door_close();
    DoorTest::TearDown();
  }
  ModemLine modem_;
};

TEST_F(GoodbyeTest, CountdownRunsOutThenHangUpAndHangupString) {
  const struct {
    const char* config;
    std::string after_hangup;
  } cases[] = {{"", ""}, {"HANGUP=ATM0H0\r\n", "ATM0H0"}};
  for (const auto& c : cases) {
    records::DoorConfig config;
    records::config_defaults(config);
    records::parse_config_text(config, c.config);
    ASSERT_EQ(open_remote(), doorio::OpenResult::kOpened);
    // Opening the door may already have put events on the line; clearing them makes the captured
    // output start with the goodbye.
    modem_.events.clear();
    records::RunState run;
    say_goodbye(doorio::door_records().session, config, run);
    doorio::door_service();
    const std::string out = modem_.all();
    EXPECT_EQ(doorio::door_records().session.ending, 1) << c.config;
    EXPECT_TRUE(run.farewell_shown) << c.config;
    EXPECT_EQ(doorio::door_records().session.hangup_requested, 1) << c.config;
    // The literal is split after \xE1 because a hex escape takes in every hex digit that follows,
    // and would swallow the 3.
    const size_t farewell = out.find(
        "Thank you for using Pelorin v1.14\xE1"
        "3\r\n\r\n");
    ASSERT_NE(farewell, std::string::npos) << out;
    EXPECT_LT(out.find("Hit <Esc> to Logoff now\r\n"), out.find("10 seconds.."));
    // This cannot match inside "10 seconds..", where a 0 follows the 1.
    EXPECT_LT(out.find("1 seconds.."), farewell);
    // The whole farewell goes out before DTR drops; the HANGUP string last.
    EXPECT_EQ(out.substr(farewell), std::string("Thank you for using Pelorin v1.14\xE1"
                                                "3\r\n\r\n") +
                                        "<DTR->" + "<DTR+>" + "ATH1\r" + c.after_hangup)
        << c.config;
    doorio::door_close();
    // The next case opens the door again, so the state, service thread setting and line are set up
    // anew.
    doorio::door_reset_for_testing();
    doorio::door_set_service_thread(false);
    env_.set_line(&modem_);
  }
}

}  // namespace
}  // namespace door
