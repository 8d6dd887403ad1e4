/*
 * Runs the sysop console against a pseudo-terminal, and its layout and notice arithmetic against
 * plain tables. The console keeps one process-wide state, so the terminal tests open it after
 * SetUp has named the slave, and it is closed again before the pty goes. Keys are polled for,
 * since bytes written to the master need not be readable at once.
 */
#include "host/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/clock.h"

namespace host {
namespace {

// A sysop terminal on a pty: what the console draws arrives on the master,
// keys typed there come back as PC key words.
class PtyConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    // 25 rows by 80 columns. LINES and COLUMNS are cleared below because curses would let them
    // override this size.
    struct winsize ws = {25, 80, 0, 0};
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    ::setenv("PELORIN_CONSOLE", ttyname(slave_), 1);
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("LINES");
    ::unsetenv("COLUMNS");
  }
  void TearDown() override {
    // Closed while the pty still exists, so endwin() can restore its mode; does nothing when the
    // test closed it already.
    console_close();
    ::unsetenv("PELORIN_CONSOLE");
    ::close(slave_);
    ::close(master_);
  }
  std::string drain() {
    std::string got;
    char buf[4096];
    struct pollfd p = {master_, POLLIN, 0};
    // Reads until 100 ms pass with nothing new, so output arriving in several pieces is joined.
    while (::poll(&p, 1, 100) > 0) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  int key_after(const std::string& bytes) {
    EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Up to 100 tries 10 ms apart, so about a second of silence before -1 stands for no key.
    for (int i = 0; i < 100; ++i) {
      int k = console_read_key();
      if (k >= 0) return k;
      ::poll(nullptr, 0, 10);
    }
    return -1;
  }
  int master_ = -1, slave_ = -1;
};

TEST_F(PtyConsole, DrawsCellsAsUnicodeAndReadsKeys) {
  ASSERT_TRUE(console_open(0, 1));
  EXPECT_TRUE(console_available());
  EXPECT_GE(console_output_fd(), 0);
  drain();
  Screen s;
  screen_write_at(s, 2, 3, "Hi\xC9\xCD", 0x1E);
  console_refresh(s);
  std::string out = drain();
  EXPECT_NE(out.find("Hi"), std::string::npos);
  EXPECT_NE(out.find("\u2554\u2550"), std::string::npos) << "box drawing in UTF-8";

  EXPECT_EQ(key_after("\033[15~"), 0x3F00);  // F5
  EXPECT_EQ(key_after("\033OP"), 0x3B00);    // F1
  EXPECT_EQ(key_after("\033OA"), 0x4800);    // Up in keypad mode
  EXPECT_EQ(key_after("\033h"), 0x2300);     // Alt-H
  EXPECT_EQ(key_after("\033x"), 0x2D00);     // Alt-X
  EXPECT_EQ(key_after("q"), 'q');
  EXPECT_EQ(key_after("\r"), 13);
  EXPECT_EQ(key_after("\x7f"), 8);
  // With nothing following at once, Esc is itself the key; in "\033h" above, the next character
  // makes it Alt.
  EXPECT_EQ(key_after("\033"), 27);
  EXPECT_EQ(console_read_key(), -1);

  console_suspend();
  // While suspended, the read returns before it touches curses, so a child program's input is left
  // alone.
  EXPECT_EQ(console_read_key(), -1);
  console_resume();
  console_close();
  EXPECT_FALSE(console_available());
}

TEST_F(PtyConsole, CtrlBackslashIsAKeyAndTheModeComesBack) {
  struct termios before;
  ASSERT_EQ(::tcgetattr(slave_, &before), 0);
  ASSERT_TRUE(console_open(-1, -1));
  EXPECT_EQ(key_after("\x1c"), 0x1C) << "no quit signal from the sysop's terminal";
  // cbreak() leaves signal characters on, so the terminal consumes 03h and no key arrives;
  // key_after uses up its full second here.
  EXPECT_EQ(key_after("\x03"), -1) << "Ctrl-C stays the break";
  console_close();
  struct termios after;
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_cc[VQUIT], before.c_cc[VQUIT]);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(PtyConsole, NoneAndMissingDevices) {
  ::setenv("PELORIN_CONSOLE", "none", 1);
  EXPECT_FALSE(console_open(-1, -1));
  ::setenv("PELORIN_CONSOLE", "/nonexistent/tty", 1);
  // The open fails, and there is no fallback to /dev/tty once the variable is set.
  EXPECT_FALSE(console_open(-1, -1));
  EXPECT_FALSE(console_available());
}

TEST(ConsoleView, ShortTerminalsKeepTheCursorRowAndAStatusRow) {
  // Screen rows per terminal row (the rest -1), the terminal row of the cursor.
  const auto range = [](int from, int to) {
    std::vector<int> v;
    for (int r = from; r <= to; ++r) v.push_back(r);
    return v;
  };
  const auto with = [](std::vector<int> v, int r) {
    v.push_back(r);
    return v;
  };
  // At 80x20 the notice and the status row take one row each, leaving 18 caller rows. Cursor 22
  // from top 0 then gives top 22 - 18 + 1 = 5, rows 5 to 22, and the cursor on terminal row 22 - 5
  // = 17.
  const struct {
    int cols, rows, cursor, top;
    std::vector<int> shown;
    int cursor_at, top_after;
    bool notice;
  } cases[] = {
      {80, 25, 10, 0, range(0, 24), 10, 0, false},
      {100, 40, 24, 0, range(0, 24), 24, 0, false},
      {72, 30, 5, 0, range(0, 24), 5, 0, true},           // the notice below the screen
      {72, 25, 22, 0, with(range(0, 22), 23), 22, 0, true},  // the notice on the second status row
      {80, 24, 22, 0, with(range(1, 22), 23), 21, 1, true},
      {80, 20, 22, 0, with(range(5, 22), 23), 17, 5, true},   // scrolled down to the cursor
      {80, 20, 10, 5, with(range(5, 22), 23), 5, 5, true},    // the cursor in view: no move
      {80, 20, 3, 5, with(range(3, 20), 23), 0, 3, true},     // scrolled up to the cursor
      {80, 20, 0, 99, with(range(0, 17), 23), 0, 0, true},    // after a clear screen
      {80, 20, 23, 0, with(range(5, 22), 23), 18, 5, true},   // the cursor on the status row
      {80, 3, 12, 0, {12, 23}, 0, 12, true},
      {80, 2, 12, 0, {12}, 0, 12, true},
      {80, 1, 12, 0, {}, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " cursor " + std::to_string(c.cursor));
    const ConsoleView v = console_view(c.cols, c.rows, c.cursor, c.top);
    std::vector<int> shown;
    for (int r : v.screen_row) {
      if (r >= 0) shown.push_back(r);
    }
    EXPECT_EQ(shown, c.shown);
    // The -1 entries were dropped from shown, so comparing by index proves that no gap stood
    // before or between the rows.
    for (size_t t = 0; t < shown.size(); ++t) EXPECT_EQ(v.screen_row[t], shown[t]) << "rows from the top";
    EXPECT_EQ(v.cursor_row, c.cursor_at);
    EXPECT_EQ(v.top, c.top_after);
    EXPECT_EQ(v.notice, c.notice);
  }
}

TEST(ConsoleView, TheNoticeFitsTheWidth) {
  // Widths sit on the switch points: with two-digit sizes the wordings are 66, 36 and 13
  // characters long, so 65 and 35 columns fall to the next one, and 9 columns cut the last one
  // short.
  const struct {
    int cols, rows;
    std::string notice;
  } cases[] = {
      {80, 24, "Terminal 80x24 is smaller than 80x25: part of the screen is hidden"},
      {66, 24, "Terminal 66x24 is smaller than 80x25: part of the screen is hidden"},
      {65, 24, "Terminal 65x24 is smaller than 80x25"},
      {36, 20, "Terminal 36x20 is smaller than 80x25"},
      {35, 20, "35x20 < 80x25"},
      {13, 20, "13x20 < 80x25"},
      {9, 20, "9x20 < 80"},
      {8, 20, "8x20 < 8"},
      {0, 20, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console_size_notice(c.cols, c.rows), c.notice) << c.cols << "x" << c.rows;
  }
}

}  // namespace
}  // namespace host
