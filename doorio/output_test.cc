#include <cstring>
#include <string>

#include "doorio/doorio.h"
#include "doorio/test_fixture.h"
#include "host/screen.h"

namespace doorio {
namespace {

using testing::DoorTest;

class OutputTest : public DoorTest {
 protected:
  // The fresh screen drops whatever door_open drew, so tests can count from row 0, column 0. It
  // also replaces the window bottom set at open, which is why 22 is set again.
  void SetUp() override {
    DoorTest::SetUp();
    ASSERT_EQ(open_remote(), OpenResult::kOpened);
    sent();
    host::screen() = host::Screen{};
    host::screen().window_bottom = 22;
  }
};

// 17 is the last table entry, and 18 and -1 lie just outside it on either side, so both fall back
// to 7.
TEST_F(OutputTest, SetColorFollowsTheColourFlag) {
  struct Case {
    uint16_t color;
    int n;
    int attr;
    std::string to_caller;
  } cases[] = {
      {0, 14, 7, ""},  // colour off: the caller gets nothing, the sysop sees grey
      {1, 14, 14, "\033[1;33m"},
      {1, 18, 7, "\033[0;37m"},
      {1, -1, 7, "\033[0;37m"},
      {1, 0, 0, "\033[0m"},
      {1, 16, 16, "\033[0;30;47m"},
      {1, 17, 17, "\033[0;31;47m"},
      {2, 12, 7, "\033[0;37m"},  // nonzero without bit 0: sends, but only grey
  };
  for (const Case& c : cases) {
    session().color = c.color;
    door_set_color(c.n);
    EXPECT_EQ(local_attr(), c.attr) << "color " << c.color << " n " << c.n;
    EXPECT_EQ(sent(), c.to_caller) << "color " << c.color << " n " << c.n;
  }
}

// door_set_color feeds the console path without asking local_display. The A found in the first
// cell also shows that the x neither drew nor moved the cursor.
TEST_F(OutputTest, ColourOffStillChangesTheLocalConsole) {
  session().color = 0;
  session().local_display = 0;
  door_set_color(12);
  door_print_local("x");  // nothing: display off
  session().local_display = 1;
  door_print_ansi("A");  // the console's attribute is grey from the colour string
  EXPECT_EQ(host::screen().cells[0][0].attr, 7);
  EXPECT_EQ(sent(), "A");
}

// Rows 0 and 26 and columns 0 and 81 are refused, while the corners 1,1 and 25,80 pass.
TEST_F(OutputTest, GotoXyOnlyInsideTheScreen) {
  struct Case {
    int row, col;
    std::string expected;
  } cases[] = {
      {0, 5, ""},          {26, 1, ""},         {1, 81, ""}, {1, 0, ""}, {25, 80, "\033[25;80H"},
      {3, 7, "\033[3;7H"}, {1, 1, "\033[1;1H"},
  };
  session().ansi = 1;
  for (const Case& c : cases) {
    door_goto_xy(c.row, c.col);
    EXPECT_EQ(sent(), c.expected) << c.row << "," << c.col;
  }
  session().ansi = 0;
  door_goto_xy(3, 7);
  EXPECT_EQ(sent(), "");
}

TEST_F(OutputTest, ClearScreen) {
  session().ansi = 0;
  door_clear_screen();
  EXPECT_EQ(sent(), "\f");
  session().ansi = 1;
  door_clear_screen();
  EXPECT_EQ(sent(), "\033[2J\033[H");
  door_print_local("KEEP");
  session().ending = 1;
  door_clear_screen();
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(row(0).substr(0, 4), "KEEP");
}

TEST_F(OutputTest, ClearEolOnlyWithAnsi) {
  session().ansi = 0;
  door_clear_eol();
  EXPECT_EQ(sent(), "");
  session().ansi = 1;
  door_clear_eol();
  EXPECT_EQ(sent(), "\033[K");
}

// The value 2 is nonzero but still counts as off, and the caller gets the text either way.
TEST_F(OutputTest, LocalDisplayOnlyWhenExactlyOne) {
  for (uint16_t display : {0, 2}) {
    host::screen() = host::Screen{};
    session().local_display = display;
    door_print("HELLO");
    EXPECT_EQ(sent(), "HELLO");
    EXPECT_EQ(row(0).substr(0, 5), "     ") << display;
  }
  session().local_display = 1;
  door_print("HELLO");
  EXPECT_EQ(row(0).substr(0, 5), "HELLO");
}

TEST_F(OutputTest, RemoteOffSendsNothingButStillShowsLocally) {
  session().remote_off = 1;
  door_print("HIDDEN");
  door_print_ansi("\033[1m");
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(row(0).substr(0, 6), "HIDDEN");
}

// 79 characters fill columns 0 to 78 and leave the cursor on 79. The b lands there, and the writer
// then sends a carriage return and line feed, giving row 3, column 0.
TEST_F(OutputTest, CharacterInColumn80WrapsTheLocalCursor) {
  host::Screen& s = host::screen();
  s.row = 2;
  s.col = 0;
  door_print_local(std::string(79, 'a').c_str());
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.col, 79);
  door_print_local("b");
  EXPECT_EQ(s.cells[2][79].ch, 'b');
  EXPECT_EQ(s.row, 3);
  EXPECT_EQ(s.col, 0);
}

TEST_F(OutputTest, PrintUsesTheLocalAttribute) {
  session().color = 1;
  door_set_color(11);
  door_print("Z");
  EXPECT_EQ(host::screen().cells[0][0].ch, 'Z');
  EXPECT_EQ(host::screen().cells[0][0].attr, 11);
}

// A null first argument returns before the rest is read, and in the second call the null after c
// hides d.
TEST_F(OutputTest, PrintList) {
  door_print_list(nullptr, "never", nullptr);
  EXPECT_EQ(sent(), "");
  door_print_list("a", "b", "c", nullptr, "d", nullptr);
  EXPECT_EQ(sent(), "abc");
}

TEST_F(OutputTest, Backspace) {
  door_backspace(0);
  door_backspace(-3);
  EXPECT_EQ(sent(), "");
  door_backspace(2);
  EXPECT_EQ(sent(), "\b \b\b \b");
}

// The 82-byte buffer holds 81 characters and the NUL, so 200 become 81.
TEST_F(OutputTest, PrintfIsCutAtItsBuffer) {
  door_printf("%s", std::string(200, 'x').c_str());
  EXPECT_EQ(sent(), std::string(81, 'x'));
  door_printf("Code %d", 7);
  EXPECT_EQ(sent(), "Code 7");
}

// The question goes out in colour 14 and the hint in 10, then colour 3 returns.
TEST_F(OutputTest, PromptRestoresTheColour) {
  session().color = 1;
  door_set_color(3);
  sent();
  door_prompt("Q? ", "(Enter=no) ");
  EXPECT_EQ(sent(), "\033[1;33mQ? \033[1;32m(Enter=no) \033[0;36m");
  EXPECT_EQ(local_attr(), 3);
}

TEST_F(OutputTest, PutcIgnoresRemoteOffButTheDriverDropsInLocalMode) {
  session().remote_off = 1;
  door_putc('k');
  EXPECT_EQ(sent(), "k");
  door_close();
  sent();
  // Clears the remote_off set above, which would otherwise carry over into the local session.
  session() = DoorSession{};
  ASSERT_EQ(open_local(), OpenResult::kOpened);
  door_putc('k');
  door_print("local");
  EXPECT_EQ(sent(), "");
}

// A run of bytes goes out and onto the sysop's screen as the same bytes put
// one at a time would: NULs included, also while remote output is off, and
// not at all in local mode.
TEST_F(OutputTest, PutBytesIsPutcOfEachByte) {
  // The explicit length 7 is needed, since without it the string would end at the NUL after "Jo".
  const std::string bytes("Jo\0e\xC4 x", 7);
  for (int remote_off : {0, 1}) {
    host::screen() = host::Screen{};
    session().remote_off = static_cast<uint16_t>(remote_off);
    for (char c : bytes) door_putc(c);
    const std::string one_by_one = sent();
    // A copy, because the live screen is replaced before the second run.
    const host::Screen screen_one_by_one = host::screen();
    host::screen() = host::Screen{};
    door_put_bytes(bytes);
    EXPECT_EQ(sent(), one_by_one) << remote_off;
    EXPECT_EQ(one_by_one, bytes) << remote_off;
    // Eight columns cover the seven bytes and at least one cell beyond them.
    for (int col = 0; col < 8; ++col) {
      EXPECT_EQ(host::screen().cells[0][col].ch, screen_one_by_one.cells[0][col].ch) << col;
      EXPECT_EQ(host::screen().cells[0][col].attr, screen_one_by_one.cells[0][col].attr) << col;
    }
    EXPECT_EQ(host::screen().col, screen_one_by_one.col);
  }
  // In local mode the driver sends none of them, as it sends no putc.
  door_close();
  sent();
  session() = DoorSession{};
  ASSERT_EQ(open_local(), OpenResult::kOpened);
  door_put_bytes(bytes);
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(host::screen().cells[0][0].ch, 'J');
}

}  // namespace
}  // namespace doorio
