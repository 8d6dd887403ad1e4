/*
 * Presses the sysop's keys during a remote call and checks the session, the PCBOARD.SYS image, the
 * local screen and what the caller receives. A key goes into the local key queue and door_inkey()
 * acts on it: it returns 0 for a sysop key and hands other keys to the door as input. Chat runs
 * inside that one call, so its tests queue all their keys, ending with Esc, beforehand. The shell
 * tests replace environment variables and restore them afterwards.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "doorio/local_screen.h"
#include "doorio/test_fixture.h"
#include "doorio/timer_hook.h"
#include "host/screen.h"

namespace doorio {
namespace {

using testing::DoorTest;

// BIOS key words with the scan code in the high byte and 0 in the low byte. Plain keys are pushed
// as their character alone.
constexpr int kAltN = 0x3100;
constexpr int kAltX = 0x2D00;
constexpr int kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00, kF7 = 0x4100, kF8 = 0x4200, kF9 = 0x4300, kF10 = 0x4400;

class SysopKeyTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ASSERT_EQ(open_remote(), OpenResult::kOpened);
    sent();
  }
  // The sysop presses a key; what the input then gets.
  uint16_t press(int key_word) {
    door_push_local_key_for_testing(key_word);
    return door_inkey();
  }
  std::string screen_text() {
    std::string all;
    for (int r = 0; r < host::kScreenRows; ++r) all += row(r);
    return all;
  }
  host::Cell cell(int r, int c) { return host::screen().cells[r][c]; }
};

TEST_F(SysopKeyTest, F8EndsTheCallForTheSysop) {
  EXPECT_EQ(press(kF8), 0);
  EXPECT_EQ(session().exit_reason, kExitSysop);
  EXPECT_EQ(session().ending, 1);
  // F8 just marks the call as ending; the message to the caller goes out during the close.
  door_close();
  EXPECT_NE(line_.output().find("\r\n\aSysop has requested your return to the board..."), std::string::npos);
}

// sysop_key() returns false for this drop file before it reaches the flag keys, so door_inkey()
// passes them on and neither the flags nor the status rows change.
TEST_F(SysopKeyTest, BbsFlagKeysAreNotSysopKeysForDoorSys) {
  DoorSession& d = session();
  const auto before = std::make_tuple(d.printer_on, d.page_bell, d.caller_alarm);
  const std::string status = row(23) + row(24);
  for (int key : {kF3, kF4, kF7, kAltN, kAltX}) {
    EXPECT_EQ(press(key), key) << std::hex << key;
    EXPECT_TRUE(door_unhandled_ext_key());
  }
  EXPECT_EQ(std::make_tuple(d.printer_on, d.page_bell, d.caller_alarm), before);
  EXPECT_EQ(row(23) + row(24), status);
}

TEST_F(SysopKeyTest, BbsFlagKeysToggleAndShowForOtherDropFiles) {
  DoorSession& d = session();
  // The kind can be changed on the open door because both the key handler and the status page look
  // at it each time.
  d.drop_kind = DropKind::kGeneric;
  d.printer_on = d.page_bell = d.caller_alarm = 0;
  struct Step {
    int key;
    const char* flags;  // after the date and ten blanks
    const char* image;  // PCBOARD.SYS image offsets 2-7
  } steps[] = {
      {kF3, "(P)", "-1\0\0\0\0"},
      {kF4, "(B)(P)", "-1-1\0\0"},
      {kF7, "(A)(B)(P)", "-1-1-1"},
      {kF3, "(A)(B)", " 0-1-1"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(press(s.key), 0);
    // Column 18 follows 8 characters of date and ten blanks. Padding to 9, the width of all three
    // flags, also catches a flag that was not erased.
    EXPECT_EQ(row(24).substr(18, 9), (std::string(s.flags) + "         ").substr(0, 9)) << s.flags;
    // Compared by length, because flags not yet toggled are still zero bytes and would end a C
    // string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pcboard_image()) + 2, 6), std::string(s.image, 6)) << s.flags;
  }
  EXPECT_EQ(d.caller_alarm, 1);
  EXPECT_TRUE(timer_alarm_mute());
  press(kF7);
  EXPECT_FALSE(timer_alarm_mute());
}

TEST_F(SysopKeyTest, NextCallMarkerForPcboard) {
  session().drop_kind = DropKind::kPcboardNew;
  // The marker key compares its letter with the cell on the screen, so the caller page must be
  // drawn for the new kind first.
  status_refresh();
  EXPECT_EQ(cell(23, 73).ch, ' ');
  EXPECT_EQ(cell(23, 73).attr, 0x70);
  struct Step {
    int key;
    // The same key again blanks the marker, while the other key replaces it, as X then N does
    // here.
    char marker;
  } steps[] = {{kAltN, 'N'}, {kAltN, ' '}, {kAltX, 'X'}, {kAltN, 'N'}};
  for (const Step& s : steps) {
    EXPECT_EQ(press(s.key), 0);
    EXPECT_EQ(cell(23, 73).ch, s.marker);
    EXPECT_EQ(cell(23, 73).attr, s.marker == ' ' ? 0x70 : 0xF0);
    EXPECT_EQ(pcboard_image()[8], s.marker);
  }
  // The caller page shows the stored marker again.
  status_refresh();
  // This N comes from the image, since drawing the page first overwrites the cell.
  EXPECT_EQ(cell(23, 73).ch, 'N');
  EXPECT_EQ(cell(23, 73).attr, 0xF0);
}

TEST_F(SysopKeyTest, F9BlanksTheLocalDisplayAndBringsItBack) {
  door_print("caller text");
  EXPECT_EQ(press(kF9), 0);
  EXPECT_EQ(session().local_display, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pcboard_image()), 2), " 0");
  EXPECT_EQ(host::screen().window_bottom, 24);
  const std::string blank(80 * 25, ' ');
  EXPECT_EQ(screen_text(), blank);
  // Output, page keys and the timer's refresh leave it blank.
  door_print("more text\r\n");
  press(0x2300);
  // More than a minute passes, so the status clock would be due for redrawing if the display were
  // on.
  advance_ms(65'000);
  door_inkey();
  EXPECT_EQ(screen_text(), blank);
  EXPECT_NE(sent().find("more text"), std::string::npos);  // the caller still gets it

  EXPECT_EQ(press(kF9), 0);
  EXPECT_EQ(session().local_display, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(pcboard_image()), 2), "-1");
  EXPECT_EQ(row(0).substr(0, 20), "<Screen Display On> ");
  EXPECT_EQ(row(23).substr(0, 18), "1 (38400E) JOHN DO");
  // The toggle does not set this itself; drawing the status area gives the caller window its 23
  // rows back.
  EXPECT_EQ(host::screen().window_bottom, 22);
  EXPECT_EQ(sent(), "");
}

// Chat takes a byte from the caller and then a key from the sysop in turn, so "hi" and "ok" come
// out as "hoik" before the caller's Enter ends the line.
TEST_F(SysopKeyTest, ChatEchoesBothSidesUntilEsc) {
  line_.feed("hi\r");
  door_service();
  // F1 is dropped in chat; F8 is still a sysop key, yet only Esc ends the
  // chat (and with the door ending the last screen clear does nothing).
  for (int key : {kF10, int{'o'}, int{'k'}, 0x3B00, kF8, 0x1B}) door_push_local_key_for_testing(key);
  EXPECT_EQ(door_inkey(), 0);
  EXPECT_EQ(sent(), std::string("\033[2J\033[H") + "Press (ESC) to end chat mode. Sysop chat active. \r\n" + "hoik\r\n" +
                        "\r\nSysop chat ended. ");
  EXPECT_EQ(row(0).substr(0, 49), "Press (ESC) to end chat mode. Sysop chat active. ");
  EXPECT_EQ(row(1).substr(0, 5), "hoik ");
  EXPECT_EQ(row(3).substr(0, 19), "Sysop chat ended.  ");
  EXPECT_EQ(session().exit_reason, kExitSysop);
}

TEST_F(SysopKeyTest, ChatEndsWithClearedScreens) {
  for (int key : {kF10, int{'x'}, 0x1B}) door_push_local_key_for_testing(key);
  door_inkey();
  EXPECT_EQ(sent(), std::string("\033[2J\033[H") + "Press (ESC) to end chat mode. Sysop chat active. \r\n" + "x" +
                        "\033[2J\033[H" +
                        "\r\nSysop chat ended. ");
  EXPECT_EQ(row(0).substr(0, 1), " ");
  // The closing text starts with a line end, which moves it from the cleared screen's first row to
  // the second.
  EXPECT_EQ(row(1).substr(0, 18), "Sysop chat ended. ");
}

TEST_F(SysopKeyTest, ChatTakesTheCallersDelAsBackspace) {
  line_.feed("ab\x7F");
  door_service();
  // The three zeros keep the chat going while the caller's three bytes are read; Esc then ends it.
  for (int key : {kF10, 0, 0, 0, 0x1B}) door_push_local_key_for_testing(key);
  door_inkey();
  EXPECT_NE(sent().find("ab\b"), std::string::npos) << sent();
  EXPECT_EQ(sent().find('\x7F'), std::string::npos) << sent();
}

// The environment belongs to the whole process, so both variables are saved here and put back in
// TearDown(), where an unset one is unset again instead of being left empty.
class SysopShellTest : public SysopKeyTest {
 protected:
  void SetUp() override {
    SysopKeyTest::SetUp();
    for (const char* name : {"COMSPEC", "SHELL"}) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
    script_ = dir_.file("shell.sh");
    // The script leaves a file behind as proof that it ran.
    dir_.write("shell.sh", "#!/bin/sh\necho ran > '" + dir_.file("ran") + "'\n");
    ::chmod(script_.c_str(), 0755);
  }
  void TearDown() override {
    const char* names[] = {"COMSPEC", "SHELL"};
    // The order of names must match that of the loop in SetUp(), as the saved values are found by
    // index.
    for (int i = 0; i < 2; ++i) {
      if (saved_[i]) {
        setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(names[i]);
      }
    }
    SysopKeyTest::TearDown();
  }
  std::vector<std::optional<std::string>> saved_;
  std::string script_;
};

// In the first case SHELL names a program that leaves no file, so the file proves that COMSPEC is
// preferred. A missing program still sends both messages and leaves the call running.
TEST_F(SysopShellTest, RunsTheShellAndComesBack) {
  struct Case {
    const char* what;
    std::string comspec, shell;  // empty: unset
    bool runs;
  } cases[] = {
      {"COMSPEC", script_, "/bin/false", true},
      {"SHELL when no COMSPEC", "", script_, true},
      {"missing program", dir_.file("nothere"), "", false},
  };
  for (const Case& c : cases) {
    // Removes the proof of the previous case, which would otherwise make the missing program look
    // as if it had run.
    std::filesystem::remove(dir_.file("ran"));
    c.comspec.empty() ? unsetenv("COMSPEC") : setenv("COMSPEC", c.comspec.c_str(), 1);
    c.shell.empty() ? unsetenv("SHELL") : setenv("SHELL", c.shell.c_str(), 1);
    // Starts from another page, so that page 1 afterwards shows that coming back resets the status
    // area.
    set_status_page(2);
    EXPECT_EQ(press(kF5), 0) << c.what;
    EXPECT_EQ(std::filesystem::exists(dir_.file("ran")), c.runs) << c.what;
    EXPECT_EQ(sent(),
              "\r\nSysop has exited to DOS, please standby ...\r\n\r\nSysop has returned. Thanks for waiting. \r\n")
        << c.what;
    EXPECT_EQ(host::screen().window_bottom, 22) << c.what;
    EXPECT_EQ(status_page(), 1) << c.what;
    EXPECT_EQ(row(23).substr(0, 18), "1 (38400E) JOHN DO") << c.what;
    EXPECT_EQ(session().ending, 0) << c.what;
  }
}

}  // namespace
}  // namespace doorio
