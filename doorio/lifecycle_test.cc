#include <cstring>
#include <string>

#include "doorio/doorio.h"
#include "doorio/test_fixture.h"
#include "host/screen.h"

namespace doorio {
namespace {

using testing::DoorTest;

class LifecycleTest : public DoorTest {
 protected:
  // The bar after each row keeps a search from matching text that runs across two rows.
  std::string screen_text() {
    std::string all;
    for (int r = 0; r < host::kScreenRows; ++r) all += row(r) + "|";
    return all;
  }
};

// The leading line break comes from door_close itself, so a message that starts with its own gives
// two in a row.
TEST_F(LifecycleTest, ExitMessagesToBothSides) {
  struct Case {
    uint8_t reason;
    std::string message;
  } cases[] = {
      {kExitNormal, "Returning to system, Please wait...      \r\n"},
      {kExitInactivity, "\r\n\aAutomatic disconnect, Keyboard Timeout!"},
      {kExitSysop, "\r\n\aSysop has requested your return to the board..."},
      {kExitTimeUp, "\r\n\a Returning to system, time Expired!"},
  };
  for (const Case& c : cases) {
    // The loop runs inside one test, so each case needs its own reset.
    door_reset_for_testing();
    door_set_service_thread(false);
    ASSERT_EQ(open_remote(), OpenResult::kOpened);
    session().color = 0;
    sent();
    session().exit_reason = c.reason;
    door_close();
    EXPECT_EQ(line_.output(), "\r\n" + c.message) << int(c.reason);
    line_.output().clear();
    EXPECT_FALSE(door_is_open());
  }
}

TEST_F(LifecycleTest, ExitColourBeforeTheMessage) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  sent();
  session().exit_color = 11;
  door_close();
  EXPECT_EQ(line_.output(), "\r\n\033[1;36mReturning to system, Please wait...      \r\n");
}

TEST_F(LifecycleTest, NormalExitMessageCanBeReplaced) {
  door_set_normal_exit_message("Back to the board.\r\n");
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  session().color = 0;
  sent();
  door_close();
  EXPECT_EQ(line_.output(), "\r\nBack to the board.\r\n");
}

// With remote output off and the transmitter not stalled, door_close overwrites the inactivity
// reason and forces the local display on.
TEST_F(LifecycleTest, LineGoneShowsCarrierLostLocallyOnly) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  sent();
  session().remote_off = 1;
  session().exit_reason = kExitInactivity;
  session().local_display = 0;
  door_close();
  EXPECT_EQ(line_.output(), "");
  EXPECT_EQ(session().exit_reason, kExitCarrierLost);
  EXPECT_EQ(session().local_display, 1);
  EXPECT_NE(screen_text().find("CARRIER LOST!!"), std::string::npos);
}

// A missing carrier does not fail the open: the door opens already ending, and remote_off makes
// door_print skip the line.
TEST_F(LifecycleTest, NoCarrierAtOpen) {
  line_.drop_carrier();
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(session().remote_off, 1);
  EXPECT_FALSE(line_.dtr());
  door_print("to nobody");
  door_close();
  EXPECT_EQ(line_.output(), "");
}

// door_close clears the ending flag while serial_close drains the queue, then puts it back. The
// full 1500 characters must therefore come out ahead of the exit message.
TEST_F(LifecycleTest, EndingSurvivesCloseAndTheQueueDrains) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  session().color = 0;
  sent();
  line_.set_write_limit(7);  // a slow line: the close has to wait for it
  std::string text(1500, 'z');
  door_print(text.c_str());
  session().ending = 1;
  session().exit_reason = kExitTimeUp;
  door_close();
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(line_.output(), text + "\r\n" + door_exit_message(kExitTimeUp));
}

// Neither the held text nor the exit message goes out, and door_close still returns.
TEST_F(LifecycleTest, CallerHoldingCtsLowDoesNotHangTheClose) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  session().color = 0;
  sent();
  line_.set_cts(false);
  door_print("held back");
  door_service();
  EXPECT_EQ(line_.output(), "");
  door_close();
  EXPECT_FALSE(door_is_open());
  EXPECT_EQ(line_.output(), "");
}

TEST_F(LifecycleTest, LocalModeShowsTheMessageOnTheScreen) {
  ASSERT_EQ(open_local(), OpenResult::kOpened);
  door_close();
  EXPECT_EQ(line_.output(), "");
  EXPECT_NE(screen_text().find("Returning to system, Please wait..."), std::string::npos);
}

TEST_F(LifecycleTest, OpenSetsUpTheWindowAndEmptiesTheAnswer) {
  std::strcpy(input_line(), "OLD");
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  EXPECT_EQ(host::screen().window_bottom, 22);
  EXPECT_STREQ(input_line(), "");
  EXPECT_EQ(local_attr(), 7);
  EXPECT_EQ(sent(), "\r\n");
}

TEST_F(LifecycleTest, CloseAndReopenAroundAProgram) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  session().color = 0;
  door_set_normal_exit_message("");
  door_close();
  sent();
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  door_print("again");
  EXPECT_EQ(sent(), "\r\nagain");
}

TEST_F(LifecycleTest, WithTheServiceThread) {
  env_.set_clock(nullptr);
  door_set_service_thread(true);
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  session().color = 0;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
  door_print(text.c_str());
  door_close();  // joins the thread: the line is ours again
  EXPECT_EQ(line_.output(), "\r\n" + text + "\r\n" + door_normal_exit_message());
}

}  // namespace
}  // namespace doorio
