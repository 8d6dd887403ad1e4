#include "host/telnet_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/line.h"
#include "host/process.h"

namespace host {
namespace {

using telnet::kDo;
using telnet::kIac;
using telnet::kWill;
using telnet::kWont;

std::string cmd(uint8_t command, uint8_t opt) {
  return {static_cast<char>(kIac), static_cast<char>(command), static_cast<char>(opt)};
}
const std::string kOffer = cmd(kWill, 1) + cmd(kWill, 3) + cmd(kDo, 3) + cmd(kWill, 0) + cmd(kDo, 0) + cmd(kDo, 24);

// A connected pair: the door's end and the caller's.
class TelnetLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  void TearDown() override {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  int door() const { return fds_[0]; }
  int caller() const { return fds_[1]; }

  void send_caller(const std::string& bytes) {
    ASSERT_EQ(::send(caller(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // What reached the caller within ms.
  std::string received(int ms = 200) {
    std::string out;
    for (;;) {
      struct pollfd p = {caller(), POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) return out;
      char buf[65536];
      ssize_t r = ::recv(caller(), buf, sizeof buf, MSG_DONTWAIT);
      if (r <= 0) return out;
      out.append(buf, static_cast<size_t>(r));
      ms = std::min(ms, 50);
    }
  }
  // What the door's line gives as data within a bounded number of polls.
  std::string read_data(Line& line, size_t want) {
    std::string out;
    for (int i = 0; i < 200 && out.size() < want; ++i) {
      line.wait_readable(10);
      uint8_t buf[256];
      int r = line.read(buf, sizeof buf);
      if (r < 0) break;
      out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(r));
    }
    return out;
  }

  int fds_[2] = {-1, -1};
};

TEST_F(TelnetLineTest, OffersOncePerConnectionAndKeepsWhatWasAgreed) {
  std::string error;
  auto line = open_line_spec("telnet:fd:" + std::to_string(door()), &error);
  ASSERT_NE(line, nullptr) << error;
  EXPECT_EQ(received(), kOffer);
  // The caller agrees to binary both ways.
  send_caller(cmd(telnet::kDo, 0) + cmd(kWill, 0) + "x");
  EXPECT_EQ(read_data(*line, 1), "x");
  line.reset();

  // Reopened around a program: no second offer, and the output stays binary.
  line = open_line_spec("telnet:fd:" + std::to_string(door()), &error);
  ASSERT_NE(line, nullptr) << error;
  const std::string out = "a\rb\xff";
  EXPECT_EQ(line->write(reinterpret_cast<const uint8_t*>(out.data()), static_cast<int>(out.size())), 4);
  EXPECT_EQ(received(), "a\rb\xff\xff");
}

TEST_F(TelnetLineTest, TakesCommandsOutAndAnswersThem) {
  TelnetLine line(door(), door());
  EXPECT_EQ(received(), kOffer);
  send_caller("Q" + cmd(kDo, 24) + std::string(1, static_cast<char>(kIac)));
  EXPECT_EQ(read_data(line, 1), "Q");
  send_caller(std::string(1, static_cast<char>(kIac)) + "\r\n");
  EXPECT_EQ(read_data(line, 2), "\xff\r");
  EXPECT_EQ(received(), cmd(kWont, 24));
  // Before the caller agrees to binary a lone CR goes out as CR NUL.
  const std::string out = "Command? \r";
  line.write(reinterpret_cast<const uint8_t*>(out.data()), static_cast<int>(out.size()));
  EXPECT_EQ(received(), std::string("Command? \r\0", 11));
}

TEST_F(TelnetLineTest, EndOfConnectionIsLostCarrier) {
  TelnetLine line(door(), door());
  EXPECT_TRUE(line.carrier());
  ::close(fds_[1]);
  fds_[1] = -1;
  EXPECT_FALSE(line.carrier());
  uint8_t b;
  EXPECT_EQ(line.read(&b, 1), -1);
}

TEST_F(TelnetLineTest, NewConnectionOnAReusedDescriptorStartsAfresh) {
  { TelnetLine line(door(), door()); }
  EXPECT_EQ(received(), kOffer);
  // Same descriptor number, another connection.
  int other[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
  ASSERT_EQ(::dup2(other[0], door()), door());
  ::close(other[0]);
  ::close(fds_[1]);
  fds_[1] = other[1];
  TelnetLine line(door(), door());
  EXPECT_EQ(received(), kOffer);
}

// A caller who floods requests and reads nothing: the line stops taking
// input once the answers back up, instead of holding ever more of them.
TEST_F(TelnetLineTest, FloodOfRequestsFromACallerWhoDoesNotRead) {
  TelnetLine line(door(), door());
  int small = 4096;
  ::setsockopt(door(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::setsockopt(caller(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string flood;
  for (int i = 0; i < 30000; ++i) flood += cmd(kDo, static_cast<uint8_t>(24 + i % 2));
  ::fcntl(caller(), F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  std::string data;
  for (int round = 0; round < 2000; ++round) {
    if (sent < flood.size()) {
      ssize_t w = ::send(caller(), flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) sent += static_cast<size_t>(w);
    }
    uint8_t buf[512];
    int r = line.read(buf, sizeof buf);
    ASSERT_GE(r, 0);
    data.append(reinterpret_cast<char*>(buf), static_cast<size_t>(r));
  }
  EXPECT_EQ(data, "");
  EXPECT_LT(sent, flood.size()) << "the line held back once the answers backed up";
  // The caller starts reading: everything is answered and data flows again.
  std::string answers;
  for (int round = 0; round < 5000 && sent < flood.size(); ++round) {
    ssize_t w = ::send(caller(), flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) sent += static_cast<size_t>(w);
    answers += received(1);
    uint8_t buf[512];
    ASSERT_GE(line.read(buf, sizeof buf), 0);
  }
  ASSERT_EQ(sent, flood.size());
  send_caller("Q");
  std::string q;
  for (int round = 0; round < 2000 && q.empty(); ++round) {
    answers += received(1);
    q = read_data(line, 1);
  }
  EXPECT_EQ(q, "Q");
}

// A transfer program on a telnet line gets the decoded stream; what it
// writes reaches the caller encoded, and what it did not read is the
// door's again afterwards.
TEST_F(TelnetLineTest, RelaysForAProgramAndGivesBackWhatItLeft) {
  TelnetLine line(door(), door());
  EXPECT_EQ(received(), kOffer);
  send_caller(cmd(telnet::kDo, 0) + cmd(kWill, 0));
  read_data(line, 0);
  // "ab", an FFh, "c": four data bytes for the program, then the door's.
  send_caller("ab" + std::string(2, '\xff') + "c" + cmd(kDo, 24) + "rest");
  ChildStreams streams;
  streams.relay = line.child_relay();
  int err = 0;
  int code = run_child({"/bin/sh", "-c", "dd bs=1 count=4 status=none"}, streams, &err);
  EXPECT_EQ(code, 0) << err;
  EXPECT_EQ(received(), cmd(kWont, 24) +
                            "ab\xff\xff"
                            "c");
  EXPECT_EQ(read_data(line, 4), "rest");
}

}  // namespace
}  // namespace host
