#include "host/line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "host/fd_line.h"
#include "host/testing/fake_line.h"

namespace host {
namespace {

// Collects input until the line has been quiet for 100 ms, a read brings nothing, or 50 reads are
// done. The limits keep a faulty line from hanging the test.
std::string drain(Line& line) {
  std::string got;
  uint8_t buf[64];
  for (int i = 0; i < 50 && line.wait_readable(100); ++i) {
    int n = line.read(buf, sizeof buf);
    if (n <= 0) break;
    got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  return got;
}

TEST(FdLine, SocketCarriesBytesUntilHangUp) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::string err;
  auto line = open_line_spec("fd:" + std::to_string(sv[0]), &err);
  ASSERT_NE(line, nullptr) << err;
  uint8_t buf[16];
  EXPECT_EQ(line->read(buf, sizeof buf), 0);  // nothing yet, no wait
  EXPECT_FALSE(line->wait_readable(10));
  // The byte FFh checks that a plain line passes all eight bits; on a telnet line it would start a
  // command.
  ASSERT_EQ(::write(sv[1], "ab\xff", 3), 3);
  EXPECT_EQ(drain(*line), "ab\xff");
  EXPECT_EQ(line->write(reinterpret_cast<const uint8_t*>("hi"), 2), 2);
  char out[4];
  ASSERT_EQ(::read(sv[1], out, sizeof out), 2);
  EXPECT_TRUE(line->carrier());
  EXPECT_TRUE(line->cts());

  // Data sent just before the hang-up is still delivered first.
  ASSERT_EQ(::write(sv[1], "z", 1), 1);
  ::close(sv[1]);
  // The far end is closed but "z" is still unread, so carrier must hold until that byte has been
  // taken. Dropping it earlier would lose the caller's last input.
  EXPECT_TRUE(line->carrier());
  EXPECT_EQ(line->read(buf, sizeof buf), 1);
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->read(buf, sizeof buf), -1);
  EXPECT_EQ(line->write(buf, 1), -1);
  line.reset();
  // An inherited descriptor stays open for the next opening.
  EXPECT_EQ(::fcntl(sv[0], F_GETFD) >= 0, true);
  ::close(sv[0]);
}

TEST(FdLine, DtrDropShutsASocketDown) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  FdLine line(sv[0], sv[0], true);
  EXPECT_FALSE(line.has_modem_lines());
  line.set_dtr(false);
  EXPECT_FALSE(line.carrier());
  char c;
  // A read of 0 is end of file, so the drop reached the peer and was not merely noted inside the
  // line.
  EXPECT_EQ(::read(sv[1], &c, 1), 0);  // the far end sees the hang-up
  ::close(sv[1]);
}

TEST(FdLine, DtrDropClosesAPipePairAtOnce) {
  // The door's standard input and output as pipes from a front end: the
  // front end sees the end of the call when the door hangs up.
  int to_door[2], from_door[2];
  ASSERT_EQ(::pipe(to_door), 0);
  ASSERT_EQ(::pipe(from_door), 0);
  {
    FdLine line(to_door[0], from_door[1], false);
    EXPECT_FALSE(line.has_modem_lines());
    line.set_dtr(false);
    EXPECT_FALSE(line.carrier());
    struct pollfd p = {from_door[0], POLLIN, 0};
    // A pipe reports its end only when no descriptor for the write side remains. The test still
    // holds the number from_door[1], so the line must have made that number refer to something
    // else. The time limit turns a missed hang-up into a failure instead of a blocked read.
    ASSERT_EQ(::poll(&p, 1, 2000), 1) << "the output side is closed";
    char c;
    EXPECT_EQ(::read(from_door[0], &c, 1), 0);
    EXPECT_EQ(line.write(reinterpret_cast<const uint8_t*>("x"), 1), -1);
    // The descriptor numbers stay valid for whoever holds them.
    EXPECT_GE(::fcntl(from_door[1], F_GETFD), 0);
  }
  for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1]}) ::close(fd);
}

TEST(FdLine, PtyGoesRawAndIsRestored) {
  int master, slave;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios before;
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  // Kept to show that switching to raw mode leaves the line speed alone.
  speed_t speed = cfgetospeed(&before);
  {
    FdLine line(slave, slave, false);
    EXPECT_TRUE(line.is_terminal());
    EXPECT_FALSE(line.has_modem_lines());
    struct termios now;
    ASSERT_EQ(::tcgetattr(slave, &now), 0);
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(cfgetospeed(&now), speed);
    // Raw: CR and LF pass unchanged in both directions.
    ASSERT_EQ(::write(master, "a\rb\n", 4), 4);
    // In the terminal's usual mode the CR would arrive as LF, and input would be held back until a
    // line was complete.
    EXPECT_EQ(drain(line), "a\rb\n");
    EXPECT_EQ(line.write(reinterpret_cast<const uint8_t*>("x\n"), 2), 2);
    char out[8];
    // Two bytes, not three: output processing would have expanded the LF to CR LF.
    EXPECT_EQ(::read(master, out, sizeof out), 2);
    EXPECT_TRUE(line.carrier());
    line.restore();
    ASSERT_EQ(::tcgetattr(slave, &now), 0);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    // Blocking mode has to come back too, because a child program sharing the descriptor may not
    // expect reads that return at once.
    EXPECT_EQ(::fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
    // Used again after a child program: raw and non-blocking once more.
    EXPECT_FALSE(line.wait_readable(0));
    // Returning 0 instead of blocking shows that the line is non-blocking again after restore.
    EXPECT_EQ(line.read(reinterpret_cast<uint8_t*>(out), 1), 0);
    ASSERT_EQ(::tcgetattr(slave, &now), 0);
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON), 0u);
    line.restore();
  }
  {
    FdLine line(slave, slave, true);
    ::close(master);  // the caller hangs up
    // Nothing was left unread, so the hang-up shows in carrier without a read having to find it
    // first.
    EXPECT_FALSE(line.carrier());
    uint8_t buf[4];
    EXPECT_EQ(line.read(buf, sizeof buf), -1);
  }
}

TEST(OpenLine, SpecificationsAndErrors) {
  std::string err;
  EXPECT_EQ(open_line_spec("fd:x", &err), nullptr);
  EXPECT_FALSE(err.empty());
  // This one parses as a number, but no such descriptor is expected to be open, so the check with
  // fcntl refuses it.
  EXPECT_EQ(open_line_spec("fd:987", &err), nullptr);
  EXPECT_EQ(open_line_spec("/nonexistent/tty", &err), nullptr);
  EXPECT_NE(err.find("/nonexistent/tty"), std::string::npos);
  EXPECT_EQ(open_com_line(0, &err), nullptr);
  ::setenv("PELORIN_COM3", "/nonexistent/modem", 1);
  EXPECT_EQ(open_com_line(3, &err), nullptr);
  EXPECT_NE(err.find("/nonexistent/modem"), std::string::npos);
  ::unsetenv("PELORIN_COM3");

  int master, slave;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ::setenv("PELORIN_COM2", ttyname(slave), 1);
  auto line = open_com_line(2, &err);
  ASSERT_NE(line, nullptr) << err;
  // A single character without a line end reaches the reader only if opening by path also set raw
  // mode.
  ASSERT_EQ(::write(master, "k", 1), 1);
  EXPECT_EQ(drain(*line), "k");
  line.reset();
  ::unsetenv("PELORIN_COM2");
  ::close(slave);
  ::close(master);
}

TEST(FakeLine, QueuesBothWays) {
  FakeLine line;
  uint8_t buf[8];
  EXPECT_EQ(line.read(buf, sizeof buf), 0);
  line.feed("abc");
  EXPECT_TRUE(line.wait_readable(0));
  // A short read takes "ab" and leaves "c" queued, which the end of the test depends on.
  EXPECT_EQ(line.read(buf, 2), 2);
  line.set_write_limit(1);
  // The return value is the count accepted, so a caller has to offer the remaining "y" again.
  EXPECT_EQ(line.write(reinterpret_cast<const uint8_t*>("xy"), 2), 1);
  EXPECT_EQ(line.output(), "x");
  line.set_dtr(false);
  EXPECT_FALSE(line.carrier());
  EXPECT_EQ(line.read(buf, sizeof buf), 1);  // what had arrived is still read
  // Once the queue is empty, the hang-up turns the result from 0 into -1.
  EXPECT_EQ(line.read(buf, sizeof buf), -1);
}

}  // namespace
}  // namespace host
