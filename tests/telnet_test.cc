// Callers over telnet: the real telnet client on a TCP connection handed to
// the door as its standard input and output, ZMODEM both ways through the
// telnet layer, and hostile telnet input.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host/process.h"
#include "records/text_entries.h"
#include "tests/support/caller_telnet.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/message_base.h"
#include "tests/support/reply_packet.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

constexpr char IAC = '\xff';
std::string cmd(char command, int opt) { return {IAC, command, static_cast<char>(opt)}; }
const char WILL = '\xfb', WONT = '\xfc', DO = '\xfd';
// A caller's client agreeing to the door's offer, but for its terminal type.
const std::string kAgree = cmd(DO, 1) + cmd(DO, 3) + cmd(WILL, 3) + cmd(DO, 0) + cmd(WILL, 0) + cmd(WONT, 24);
// The same, reporting the terminal type given (the door's SEND comes after
// WILL; IS may follow at once).
std::string agree_with_type(const std::string& type) {
  return cmd(DO, 1) + cmd(DO, 3) + cmd(WILL, 3) + cmd(DO, 0) + cmd(WILL, 0) + cmd(WILL, 24) +
         std::string("\xff\xfa\x18\x00", 4) + type + "\xff\xf0";
}

// Joe Caller with Zmodem and conference 1 selected for all messages.
std::string joe_record() {
  std::string r = user_record("Joe Caller");
  r[104] = 'Z';
  r[40] = 1;
  return r;
}

// What a session shows apart from the client's own reports of negotiation.
std::string without_option_reports(const std::string& shown) {
  std::string rest;
  size_t at = 0;
  while (at < shown.size()) {
    size_t end = shown.find('\n', at);
    std::string line = shown.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? shown.size() : end + 1;
    line = std::regex_replace(line, std::regex("\x1b\\[[0-9;]*[A-Za-z]|\r"), "");
    if (line.rfind("RCVD ", 0) == 0 || line.rfind("SENT ", 0) == 0 || line.empty()) continue;
    rest += line + "\n";
  }
  return rest;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A TCP listener on 127.0.0.1 with a port of the system's choosing.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  // The next connection, inheritable by the door; -1 after timeout_ms.
  int accept(int timeout_ms) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, 0);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The door as an inetd-style front end starts it: the connection is its
// standard input and output, and PELORIN_COM1=telnet.
host::testing::ChildOptions door_on_connection(const SampleBoard& board, int conn) {
  auto o = board.door_options({board.remote_door_sys()});
  std::vector<std::string> argv = {
      "/bin/sh", "-c",
      "exec \"$@\" <&" + std::to_string(conn) + " >&" + std::to_string(conn) + " " + std::to_string(conn) + ">&-",
      "sh"};
  argv.insert(argv.end(), o.argv.begin(), o.argv.end());
  o.argv = argv;
  std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_COM1"; });
  o.env.push_back({"PELORIN_COM1", "telnet"});
  return o;
}

// The real telnet client in a pty, running in a terminal of type term,
// connected to the door, which has the connection as its standard input
// and output.
void call_door(const SampleBoard& board, Listener& listener, const std::string& term,
               host::testing::ChildSession* client, host::testing::ChildSession* door) {
  host::testing::ChildOptions co;
  co.argv = {"/usr/bin/telnet", "--", "127.0.0.1", "-" + std::to_string(listener.port())};
  co.line = host::testing::ChildOptions::LineKind::kPty;
  co.err = host::testing::ChildOptions::Stderr::kLine;
  co.env = {{"HOME", board.scratch()}, {"TERM", term}};
  ASSERT_TRUE(client->start(co)) << client->error();
  int conn = listener.accept(kWaitMs);
  ASSERT_GE(conn, 0) << client->output() << client->stderr_output();
  const bool started = door->start(door_on_connection(board, conn));
  ::close(conn);
  ASSERT_TRUE(started) << door->error();
}

TEST(TelnetClientTest, RealClientNegotiatesSeesACleanPromptAndQuits) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  write_file(board.home() + "USERS.PEL", joe_record());
  Listener listener;
  ASSERT_GT(listener.port(), 0);
  // "toggle options" makes the client show its negotiation.
  write_file(board.scratch() + ".telnetrc", "127.0.0.1\n toggle options\n");

  host::testing::ChildSession client, door;
  call_door(board, listener, "xterm", &client, &door);
  if (HasFatalFailure()) return;

  ASSERT_TRUE(client.read_until(kPrompt, kWaitMs)) << client.output() << door.stderr_output();
  const std::string shown = client.output();
  for (const char* seen : {"RCVD WILL ECHO", "RCVD WILL SUPPRESS GO AHEAD", "RCVD DO SUPPRESS GO AHEAD",
                           "RCVD WILL BINARY", "RCVD DO BINARY"}) {
    EXPECT_NE(shown.find(seen), std::string::npos) << seen << "\n" << shown;
  }
  // The client's offers that the door refuses draw no second round.
  client.read_for(500);
  EXPECT_EQ(count_of(client.output(), "SENT DO ENCRYPT"), 1u) << client.output();
  EXPECT_EQ(count_of(client.output(), "SENT WILL TERMINAL TYPE"), 1u) << client.output();
  // Nothing of the negotiation reaches the screen as text and no stray key
  // was taken: the prompt stands alone.
  EXPECT_EQ(without_option_reports(client.unmatched_output()), "") << client.unmatched_output();
  EXPECT_EQ(shown.find("Command? \xa0"), std::string::npos);

  // A key the door answers, then Q: the door ends the call.
  ASSERT_TRUE(client.send("X\r"));
  ASSERT_TRUE(client.read_until(kPrompt, kWaitMs)) << client.output();
  ASSERT_TRUE(client.send("Q\r"));
  EXPECT_TRUE(client.read_until("Connection closed by foreign host.", kWaitMs)) << client.output();
  EXPECT_EQ(door.wait_exit(kWaitMs), 0) << door.stderr_output();
  EXPECT_EQ(client.wait_exit(kWaitMs), 0);
  auto lines = log_lines(board.callers_log());
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return std::regex_match(l, std::regex("    ----- Closed DOOR Pelorin at \\d\\d:\\d\\d:\\d\\d -----"));
  }));
}

// The real client reports the terminal it runs in: on xterm the door's box
// characters arrive as UTF-8 and what the caller types in UTF-8 is taken
// as the PC's character (echoed back as UTF-8, '?' where the PC has none);
// on a BBS terminal (ANSI) both go as the PC bytes.
TEST(TelnetClientTest, TerminalTypeChoosesTheCharacterSet) {
  struct Case {
    const char* term;
    std::string rule_char;
    std::string typed;
    std::string echoed;
    size_t characters;  // typed
  };
  const Case cases[] = {{"xterm", "\xE2\x94\x80", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9?", 2},
                        {"ansi", "\xC4", "\x82", "\x82", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    SampleBoard board;
    ASSERT_TRUE(board.ok());
    write_file(board.home() + "USERS.PEL", joe_record());
    Listener listener;
    ASSERT_GT(listener.port(), 0);
    host::testing::ChildSession client, door;
    call_door(board, listener, c.term, &client, &door);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(client.read_until(kPrompt, kWaitMs)) << client.output() << door.stderr_output();
    ASSERT_TRUE(client.send("C\r"));
    ASSERT_TRUE(client.read_until("Quit Config: ", kWaitMs)) << client.output();
    std::string rule;
    for (int i = 0; i < 34; ++i) rule += c.rule_char;
    const std::string& shown = client.output();
    EXPECT_NE(shown.find("\n" + rule), std::string::npos) << shown;
    // Nothing else of the upper half slipped out unconverted, or converted.
    const bool utf8 = c.rule_char.size() > 1;
    EXPECT_EQ(shown.find('\xC4') == std::string::npos, utf8) << shown;
    ASSERT_TRUE(client.send(c.typed));
    EXPECT_TRUE(client.read_until("\x1b[0;37m" + c.echoed, kWaitMs)) << client.output();
    ASSERT_TRUE(client.send(std::string(c.characters, '\b') + "Q\r"));
    ASSERT_TRUE(client.read_until(kPrompt, kWaitMs)) << client.output();
    ASSERT_TRUE(client.send("Q\r"));
    EXPECT_TRUE(client.read_until("Connection closed by foreign host.", kWaitMs)) << client.output();
    EXPECT_EQ(door.wait_exit(kWaitMs), 0) << door.stderr_output();
    EXPECT_EQ(client.wait_exit(kWaitMs), 0);
  }
}

// The transfer tests run for a caller whose client reports no terminal type
// and for one on xterm (the door's text in UTF-8): the packet's bytes are
// the program's either way.
class TelnetTransferTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    write_file(board_.home() + "USERS.PEL", joe_record());
    std::filesystem::create_directories(caller_dir());
    auto o = board_.door_options({board_.remote_door_sys()});
    std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_COM1"; });
    o.env.push_back({"PELORIN_COM1", "telnet"});
    ASSERT_TRUE(s_.start(o)) << s_.error();
    const std::string type = GetParam();
    ASSERT_TRUE(s_.send(type.empty() ? kAgree : agree_with_type(type)));
    ASSERT_TRUE(s_.read_until(kPrompt, kWaitMs)) << s_.output();
  }

  // The caller's program on its telnet side of the connection.
  int run_caller(const std::string& command, bool* saw_ff = nullptr) {
    CallerTelnet peer(s_.line_fd());
    host::ChildStreams streams;
    streams.relay = &peer;
    streams.working_dir = caller_dir();
    int err = 0;
    int code = host::run_child({"/bin/sh", "-c", command}, streams, &err);
    if (saw_ff) *saw_ff = peer.saw_ff();
    return code;
  }

  void quit() {
    ASSERT_TRUE(s_.send("Q\r"));
    ASSERT_TRUE(s_.read_to_eof(kWaitMs));
    EXPECT_EQ(s_.wait_exit(kWaitMs), 0);
  }

  std::string caller_dir() const { return board_.scratch() + "caller/"; }

  SampleBoard board_;
  host::testing::ChildSession s_;
};

TEST_P(TelnetTransferTest, ZmodemDownloadArrivesByteIdentical) {
  // The configuration menu's rule shows which character set the door speaks.
  ASSERT_TRUE(s_.send("C\r"));
  ASSERT_TRUE(s_.read_until("Quit Config: ", kWaitMs)) << s_.output();
  const bool utf8 = std::string(GetParam()) == "XTERM";
  EXPECT_NE(s_.output().find(utf8 ? "\xE2\x94\x80\xE2\x94\x80" : "\xC4\xC4"), std::string::npos) << s_.output();
  ASSERT_TRUE(s_.send("Q\r"));
  ASSERT_TRUE(s_.read_until(kPrompt, kWaitMs)) << s_.output();
  ASSERT_TRUE(s_.send("d;y\r"));
  ASSERT_TRUE(s_.read_until(kAbortHint, kWaitMs)) << s_.output();
  bool saw_ff = false;
  EXPECT_EQ(run_caller("rz -b -q -y", &saw_ff), 0);
  ASSERT_TRUE(s_.read_until(kPrompt, kWaitMs)) << s_.output();
  EXPECT_NE(s_.output().find("SAMPLE.QWK " + board_.text(records::kTextTransferSucceeded) + "\r\n"), std::string::npos)
      << s_.output();
  const std::string sent = read_file(board_.home() + "SAMPLE.QWK");
  ASSERT_NE(sent.find('\xff'), std::string::npos) << "the packet holds FFh bytes";
  EXPECT_TRUE(saw_ff) << "they crossed the connection doubled";
  EXPECT_EQ(read_file(caller_dir() + "SAMPLE.QWK"), sent);
  // The line is the door's again: the next command is taken.
  quit();
}

TEST_P(TelnetTransferTest, ZmodemUploadArrivesByteIdentical) {
  // Text that packs into bytes with FFh among them.
  Reply reply;
  reply.subject = "Through telnet";
  std::string text;
  uint32_t x = 12345;
  for (int i = 0; i < 400; ++i) {
    x = x * 1103515245 + 12345;
    text += static_cast<char>('!' + (x >> 16) % 90);
    if (i % 60 == 59) text += '\n';
  }
  reply.text = text;
  ASSERT_TRUE(write_reply_packet(caller_dir() + "SAMPLE.REP", board_.bbsid(), {reply}, board_.scratch()));
  ASSERT_NE(read_file(caller_dir() + "SAMPLE.REP").find('\xff'), std::string::npos);
  const int before = message_count(board_.msgs(), 1);

  ASSERT_TRUE(s_.send("U\r"));
  ASSERT_TRUE(s_.read_until(kAbortHint, kWaitMs)) << s_.output();
  EXPECT_EQ(run_caller("sz -b -q SAMPLE.REP"), 0);
  ASSERT_TRUE(s_.read_until(kPrompt, kWaitMs)) << s_.output();
  ASSERT_EQ(message_count(board_.msgs(), 1), before + 1) << s_.output();
  EXPECT_EQ(message_subject(board_.msgs(), 1, before), "Through telnet");
  quit();
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, TelnetTransferTest, ::testing::Values("", "XTERM"));

// Hostile telnet input at the prompt: the door stays in charge, answers at
// most once per request, and takes the caller's keys afterwards (or, for a
// subnegotiation that never closes, ends when the caller hangs up).
TEST(TelnetHostileTest, DoorSurvivesAndKeysStillCount) {
  std::string every_option, flood;
  for (int opt = 0; opt < 256; ++opt) every_option += cmd(DO, opt) + cmd(WILL, opt);
  for (int i = 0; i < 20000; ++i) flood += cmd(i % 2 ? DO : WILL, 24 + i % 7);
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent with a pause between them
    bool keys_taken;
  };
  const std::vector<Case> cases = {
      {"an option request for every option 0-255", {every_option}, true},
      {"a flood of option requests", {flood}, true},
      {"IAC at the end of a read", {"\r" + std::string(1, IAC), std::string("\xf1")}, true},
      {"a subnegotiation never closed", {"\xff\xfa\x18", std::string(3000, 'x')}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBoard board;
    ASSERT_TRUE(board.ok());
    write_file(board.home() + "USERS.PEL", joe_record());
    auto o = board.door_options({board.remote_door_sys()});
    std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_COM1"; });
    o.env.push_back({"PELORIN_COM1", "telnet"});
    host::testing::ChildSession s;
    ASSERT_TRUE(s.start(o)) << s.error();
    ASSERT_TRUE(s.read_until(kPrompt, kWaitMs)) << s.output();
    for (const std::string& piece : c.pieces) {
      ASSERT_TRUE(s.send(piece, kWaitMs));
      s.read_for(100);
    }
    ASSERT_TRUE(s.send("Q\r"));
    if (c.keys_taken) {
      EXPECT_TRUE(s.read_to_eof(kWaitMs)) << s.unmatched_output().size();
      EXPECT_EQ(s.wait_exit(kWaitMs), 0);
    } else {
      s.read_for(300);
      s.close_line();
      EXPECT_NE(s.wait_exit(kWaitMs), -1) << "the door ends when the caller hangs up";
    }
    const std::string& out = s.output();
    size_t answers = 0;
    for (size_t at = out.find(IAC); at != std::string::npos; at = out.find(IAC, at + 3)) ++answers;
    size_t requests = 0;
    for (const std::string& piece : c.pieces)
      requests += static_cast<size_t>(std::count(piece.begin(), piece.end(), IAC));
    EXPECT_LE(answers, requests + 6) << "at most one answer per request, after the six offers";
    auto lines = log_lines(board.callers_log());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("----- Closed DOOR") != std::string::npos; }));
  }
}

}  // namespace
}  // namespace tests
