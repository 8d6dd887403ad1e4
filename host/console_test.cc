/*
 * Runs the console against a pseudo-terminal pair: PELORIN_CONSOLE names the slave end, so the
 * console opens that as the sysop terminal while the test plays the sysop on the master. Drawn
 * output is gathered with drain, and typed bytes go in through key_after, which polls
 * console_read_key. The console is process-wide state, so teardown closes it before the pty goes.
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

#include "host/clock.h"

namespace host {
namespace {

// A sysop terminal on a pty: what the console draws arrives on the master,
// keys typed there come back as PC key words.
class PtyConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    struct winsize ws = {25, 80, 0, 0};
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    ::setenv("PELORIN_CONSOLE", ttyname(slave_), 1);
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("LINES");
    ::unsetenv("COLUMNS");
  }
  void TearDown() override {
    console_close();
    ::unsetenv("PELORIN_CONSOLE");
    ::close(slave_);
    ::close(master_);
  }
  // Returns once 100 ms pass with no new output, so a burst with shorter gaps is gathered whole.
  std::string drain() {
    std::string got;
    char buf[4096];
    struct pollfd p = {master_, POLLIN, 0};
    while (::poll(&p, 1, 100) > 0) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // Tries 100 times, 10 ms apart, so -1 means no key came for about a second.
  int key_after(const std::string& bytes) {
    EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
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
  // Throws away whatever opening wrote, so the searches below see only what the refresh drew.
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
  // Escape also begins the sequences above; with nothing after it, it must still arrive as a key.
  EXPECT_EQ(key_after("\033"), 27);
  EXPECT_EQ(console_read_key(), -1);

  console_suspend();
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
  EXPECT_EQ(key_after("\x03"), -1) << "Ctrl-C stays the break";
  console_close();
  struct termios after;
  // Terminal settings belong to the device, not the descriptor, so slave_ shows what the console
  // changed and put back.
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_cc[VQUIT], before.c_cc[VQUIT]);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(PtyConsole, NoneAndMissingDevices) {
  ::setenv("PELORIN_CONSOLE", "none", 1);
  EXPECT_FALSE(console_open(-1, -1));
  ::setenv("PELORIN_CONSOLE", "/nonexistent/tty", 1);
  EXPECT_FALSE(console_open(-1, -1));
  EXPECT_FALSE(console_available());
}

}  // namespace
}  // namespace host
