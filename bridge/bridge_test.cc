/*
 * Runs a real Bridge over loopback sockets while the test plays both the caller and the board's
 * modem port, with a shell script as the door. There is no second thread in the test: until()
 * alternates turns of run_once with draining both peers, so a blocking wait elsewhere would stop
 * the bridge too. A door test goes start(), call(), answer(), request(), since a request counts
 * for this caller only once the board has sent a byte. Outcomes are read from the bytes each Peer
 * gathered, the log text and the files in the temporary folder.
 */
#include "bridge/bridge.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "bridge/exchange.h"
#include "host/file.h"
#include "host/telnet.h"
#include "host/testing/temp_dir.h"
#include "host/unique_fd.h"

namespace bridge {
namespace {

using host::UniqueFd;

// An upper bound for one until(), not a delay: the loop returns as soon as its condition holds.
constexpr int kWaitMs = 15000;
const std::string kIac = "\xff";
// What the bridge asks of a new caller (the telnet line's offer).
const std::string kOffer = host::telnet::Codec().open();
// Sent before the line changes hands, so the next side offers BINARY and
// asks for the terminal type afresh.
const std::string kWithdraw("\xff\xfc\x00\xff\xfe\x00\xff\xfe\x18", 9);

// A listening socket on 127.0.0.1 with a port of the system's choosing.
UniqueFd listen_socket(int* port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // With sin_port 0 the system picks the port at bind, so getsockname has to read it back.
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.get(), 4) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    return UniqueFd();
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// The kernel completes a loopback connect through the listener's queue, so this blocking call
// returns before the bridge has accepted anything. The descriptor returned is empty on failure.
UniqueFd connect_to(int port) {
  // Close-on-exec matters because the bridge starts the door from this same process: a door that
  // inherited the caller's end would keep the connection open after hang_up().
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return UniqueFd();
  return fd;
}

// One end of a connection seen from the test: what arrived, and whether
// the other side closed.
struct Peer {
  UniqueFd fd;
  std::string got;
  bool eof = false;
  // Reads until the socket has nothing more, without blocking the thread that also runs the
  // bridge.
  void take() {
    char buf[4096];
    for (;;) {
      const ssize_t r = ::recv(fd.get(), buf, sizeof buf, MSG_DONTWAIT);
      if (r > 0) {
        got.append(buf, static_cast<size_t>(r));
        continue;
      }
      // An error such as a reset counts as closed too. The flag stays set, so a test that makes
      // several calls replaces the whole Peer between them.
      if (r == 0 || (r < 0 && errno != EAGAIN)) eof = true;
      return;
    }
  }
  // MSG_NOSIGNAL makes a closed connection a failed assertion instead of a SIGPIPE that ends the
  // test program. The assertion leaves only this method, not the test that called it.
  void send(const std::string& bytes) const {
    ASSERT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  void hang_up() { fd.reset(); }
};

// Holds the fake board's listener, the bridge and one peer for each side. Tests that loop over
// cases reuse the fixture, so they must themselves remove DOOR.END and replace both peers between
// passes.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() + "c/SF");
    std::filesystem::create_directories(dir_.path() + "exchange");
    std::filesystem::create_directories(dir_.path() + "home");
    // The first line makes drop_file_port return 2, which is why the door script looks for its
    // line in PELORIN_COM2.
    dir_.write("c/SF/DOOR.SYS", "COM2:\r\n38400\r\n");
    ::setenv("PELORIN_DRIVE_C", (dir_.path() + "c").c_str(), 1);
    // The door stand-in: reports what it was given, greets on its line,
    // answers one line and ends with code 7 (9 when the caller is gone).
    dir_.write("door.sh",
               "#!/bin/sh\n"
               "fd=${PELORIN_COM2#telnet:fd:}\n"
               "printf '%s|' \"$@\" > ../args\n"
               "printf '%s|%s|%s' \"$PELORIN_COM2\" \"$PELORIN_CONSOLE\" \"$(pwd)\" > ../env\n"
               "eval \"exec 0<&$fd 1>&$fd $fd>&-\"\n"
               "echo DOOR PROMPT\n"
               "read line || exit 9\n"
               "echo \"GOT $line\"\n"
               "exit 7\n");
    ::chmod((dir_.path() + "door.sh").c_str(), 0755);
    // Has to come before options(), which copies board_port_ into each node.
    board_listener_ = listen_socket(&board_port_);
    ASSERT_TRUE(board_listener_);
  }
  void TearDown() override {
    // The log sink writes to log_, which is declared after bridge_ and would otherwise be
    // destroyed before it. The drive variable is also still set while the bridge goes away.
    bridge_.reset();
    ::unsetenv("PELORIN_DRIVE_C");
  }

  // All nodes share one exchange folder and one modem port. That is enough to count busy nodes,
  // but a test that writes DOOR.REQ needs a single node to know who takes it.
  Options options(int nodes = 1) const {
    Options o;
    o.listen = {"127.0.0.1", "0"};
    for (int i = 0; i < nodes; ++i) o.nodes.push_back({exchange(), {"127.0.0.1", std::to_string(board_port_)}});
    o.door = dir_.path() + "door.sh";
    o.home = dir_.path() + "home";
    return o;
  }
  void start(const Options& o) {
    // On a second use the assignment destroys the previous bridge before start() runs on the new
    // one.
    bridge_ = std::make_unique<Bridge>(o, [this](const std::string& line) { log_ += line + "\n"; });
    std::string error;
    ASSERT_TRUE(bridge_->start(&error)) << error;
  }
  std::string exchange() const { return dir_.path() + "exchange/"; }

  // Runs the bridge until done() holds; false after kWaitMs.
  bool until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // The condition is tested before the time limit, so what already holds costs no turn, and what
    // the last turn brought about still counts.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      bridge_->run_once(10);
      for (Peer* p : {&caller_, &board_}) {
        // A peer without a descriptor, not yet connected or hung up, is skipped and keeps what it
        // had gathered.
        if (p->fd) p->take();
      }
    }
    return true;
  }
  // Searches everything gathered since the peer was made or cleared, so text that came earlier
  // also satisfies it.
  bool seen(Peer& p, const std::string& text) {
    return until([&] { return p.got.find(text) != std::string::npos; });
  }
  // Needs a peer that still has its descriptor. Since eof is set only after the pending bytes were
  // read, got is complete when this returns true.
  bool closed(Peer& p) {
    return until([&] { return p.eof; });
  }

  // A caller comes in and the fake board takes the bridge's call.
  void call() {
    caller_.fd = connect_to(bridge_->listen_port());
    ASSERT_TRUE(caller_.fd);
    // Polls with no wait instead of blocking in accept, because the bridge must get turns to take
    // the caller and dial the board.
    ASSERT_TRUE(until([&] {
      pollfd p = {board_listener_.get(), POLLIN, 0};
      return ::poll(&p, 1, 0) == 1;
    }));
    board_.fd.reset(::accept4(board_listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(seen(caller_, kOffer));
    // Drops the negotiation bytes, so that a test can expect the board's first words at position
    // 0.
    caller_.got.clear();
  }
  // The text must end in a line feed, or take_request leaves the file where it is.
  void request(const std::string& text) { dir_.write("exchange/DOOR.REQ", text); }
  // The board answers the call: its first words reach the caller.
  void answer() {
    board_.send("CONNECT\r\n");
    // Seeing the words at the caller proves that the bridge has read them, so a request written
    // after this belongs to this call.
    ASSERT_TRUE(seen(caller_, "CONNECT\r\n")) << caller_.got;
  }
  bool done_written() {
    // Existence is enough, since write_done renames a finished file into place. A file left from
    // an earlier pass would satisfy it at once.
    return until([&] { return std::filesystem::exists(exchange() + kDoneName); });
  }
  std::string done_code() {
    std::string t;
    host::read_file(exchange() + kDoneName, &t);
    return t;
  }

  host::testing::TempDir dir_;
  UniqueFd board_listener_;
  int board_port_ = 0;
  std::unique_ptr<Bridge> bridge_;
  Peer caller_, board_;
  std::string log_;
};

TEST_F(BridgeTest, RelaysTelnetTowardTheCallerAndPlainBytesTowardTheBoard) {
  start(options());
  call();
  board_.send("Hello\xffX\r\n");
  EXPECT_TRUE(seen(caller_, "Hello\xff\xffX\r\n")) << caller_.got;
  // Telnet commands and a doubled FFh from the caller: the board gets data only.
  caller_.send("ab\xff\xff" "c\xff\xfb\x1f" "d\xff\xf1" "e");
  // The caller's 12 bytes shrink to 6: FFh FFh becomes one FFh, while FFh FBh 1Fh and FFh F1h
  // vanish. Waiting for at least 6 lets a surplus byte reach the comparison below and fail it.
  EXPECT_TRUE(until([&] { return board_.got.size() >= 6; }));
  // The literal is split because c is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(board_.got, "ab\xff" "cde");
  EXPECT_TRUE(seen(caller_, "\xff\xfe\x1f")) << "the bridge refused the caller's offer";
  EXPECT_EQ(bridge_->call_count(), 1u);
}

TEST_F(BridgeTest, HangUpOnEitherSideEndsTheCall) {
  struct Case {
    const char* name;
    bool caller_hangs_up;
    const char* logged;
  };
  for (const Case& c : {Case{"caller", true, "the caller hung up"}, Case{"board", false, "the board hung up"}}) {
    SCOPED_TRACE(c.name);
    log_.clear();
    start(options());
    call();
    if (c.caller_hangs_up) {
      caller_.hang_up();
      EXPECT_TRUE(closed(board_)) << "the board sees its carrier drop";
    } else {
      // The words and the close may reach the bridge in the same turn, so it has to pass on the
      // bytes before it ends the call.
      board_.send("Goodbye\r\n");
      board_.hang_up();
      EXPECT_TRUE(closed(caller_));
      EXPECT_NE(caller_.got.find("Goodbye\r\n"), std::string::npos) << "what the board said last arrives";
    }
    EXPECT_TRUE(until([&] { return bridge_->call_count() == 0; }));
    EXPECT_NE(log_.find("call from 127.0.0.1:"), std::string::npos) << log_;
    // Log lines count nodes from 1, while in_door() counts from 0.
    EXPECT_NE(log_.find(std::string("on node 1 ended (") + c.logged + ") after "), std::string::npos) << log_;
    caller_ = Peer();
    board_ = Peer();
  }
}

TEST_F(BridgeTest, RequestRunsTheDoorOnTheCallersConnectionThenRelaysAgain) {
  start(options());
  call();
  board_.send("Board greeting\r\n");
  ASSERT_TRUE(seen(caller_, "Board greeting\r\n"));
  request("C:\\SF\\DOOR.SYS\r\nC:\\PEL\\NODE1.CNF\r\n");
  ASSERT_TRUE(seen(caller_, "DOOR PROMPT\n")) << caller_.got << log_;
  EXPECT_EQ(caller_.got.find("Board greeting\r\n"), 0u) << "the board's last words come before the door";
  EXPECT_NE(caller_.got.find(kWithdraw), std::string::npos);
  EXPECT_TRUE(bridge_->in_door(0));
  EXPECT_FALSE(std::filesystem::exists(exchange() + kRequestName)) << "the request is taken once";

  // While the door runs, the board's bytes wait and the caller's go to the door.
  board_.send("held back\r\n");
  // The script reads this straight from the socket, without the bridge's codec in between.
  caller_.send("hello\n");
  ASSERT_TRUE(seen(caller_, "GOT hello\n")) << caller_.got;
  ASSERT_TRUE(done_written());
  EXPECT_EQ(done_code(), "7\r\n");
  EXPECT_EQ(board_.got, "") << "no byte of the caller reached the board during the door";
  ASSERT_TRUE(seen(caller_, "held back\r\n"));
  EXPECT_FALSE(bridge_->in_door(0));
  // The bridge negotiates afresh after the door.
  EXPECT_NE(caller_.got.find(kWithdraw + kOffer), std::string::npos);

  const std::string drop = std::filesystem::canonical(dir_.path() + "c/SF/DOOR.SYS").string();
  // The script ends each argument with a bar: first the resolved host path, then the request's
  // second line unchanged. The expected path is made canonical because the bridge passes on a
  // realpath result.
  EXPECT_EQ(dir_.read("args"), drop + "|C:\\PEL\\NODE1.CNF|");
  const std::string env = dir_.read("env");
  EXPECT_TRUE(env.starts_with("telnet:fd:")) << env;
  EXPECT_TRUE(env.ends_with("|none|" + std::filesystem::canonical(dir_.path() + "home").string())) << env;

  caller_.send("x");
  EXPECT_TRUE(seen(board_, "x")) << "relaying goes on";
  EXPECT_NE(log_.find("node 1: door for 127.0.0.1:"), std::string::npos) << log_;
  EXPECT_NE(log_.find(" ended with code 7 after "), std::string::npos) << log_;
}

TEST_F(BridgeTest, HangUpInsideTheDoor) {
  // The caller: the door sees the line end, DOOR.END is written, then the
  // board loses its carrier. The board: the door runs on, and the call ends
  // with it.
  for (bool caller_hangs_up : {true, false}) {
    SCOPED_TRACE(caller_hangs_up ? "caller" : "board");
    // Without this the second pass could read the 9 left by the first.
    std::filesystem::remove(exchange() + kDoneName);
    start(options());
    call();
    answer();
    request("C:\\SF\\DOOR.SYS\r\n");
    ASSERT_TRUE(seen(caller_, "DOOR PROMPT\n")) << log_;
    if (caller_hangs_up) {
      caller_.hang_up();
      ASSERT_TRUE(closed(board_));
      // Read without waiting, right after the board's end closed, so it checks the order of the
      // two steps. The 9 comes from the script's read failing at end of line.
      EXPECT_EQ(done_code(), "9\r\n") << "DOOR.END was there before the board's connection dropped";
    } else {
      // The board's end is gone before the door has its answer, yet the door must still get the
      // caller's line and finish with 7.
      board_.hang_up();
      caller_.send("still here\n");
      EXPECT_TRUE(seen(caller_, "GOT still here\n"));
      EXPECT_TRUE(closed(caller_));
      EXPECT_EQ(done_code(), "7\r\n");
    }
    EXPECT_TRUE(until([&] { return bridge_->call_count() == 0; }));
    caller_ = Peer();
    board_ = Peer();
  }
}

TEST_F(BridgeTest, CallerWhoReadsNothingIsNoLongerRead) {
  start(options());
  call();
  // Every refused offer earns an answer: a caller who keeps offering and
  // reads none of the answers must not make them pile up in the bridge.
  std::string offers;
  for (int i = 0; i < 4096; ++i) offers += "\xff\xfb\x01";  // WILL ECHO, refused each time
  // 64 MiB, a bound meant to exceed what the sockets can hold, so that reaching it means the
  // bridge kept reading.
  constexpr size_t kLimit = size_t{64} << 20;
  size_t sent = 0;
  int stalled_turns = 0;
  // Uses its own loop because until() would drain caller_ and so take the very answers that must
  // stay unread. It ends after 200 turns in a row in which the socket accepted nothing.
  while (sent < kLimit && stalled_turns < 200) {
    // Keeps the stream aligned to 3-byte offers: if 5000 bytes went out, 5000 % 3 is 2, and the
    // next send starts with the third byte of an offer.
    const size_t phase = sent % 3;  // a partial send leaves an offer to finish
    const ssize_t w = ::send(caller_.fd.get(), offers.data() + phase, offers.size() - phase, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w > 0) {
      sent += static_cast<size_t>(w);
      stalled_turns = 0;
    } else {
      ASSERT_EQ(errno, EAGAIN);
      ++stalled_turns;
    }
    bridge_->run_once(w > 0 ? 0 : 1);
  }
  EXPECT_LT(sent, kLimit) << "the bridge went on reading a caller who takes none of its answers";
  EXPECT_EQ(bridge_->call_count(), 1u);
}

TEST_F(BridgeTest, EveryNodeBusyTellsTheCallerAndCloses) {
  start(options(2));
  call();
  Peer second;
  second.fd = connect_to(bridge_->listen_port());
  ASSERT_TRUE(until([&] {
    pollfd p = {board_listener_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  })) << "the second caller goes to node 2";
  // Accepting this connection empties the listener's queue, so the poll at the end can only be
  // answered by the fourth caller's call.
  UniqueFd second_board(::accept4(board_listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  Peer third;
  third.fd = connect_to(bridge_->listen_port());
  // until() drains only caller_ and board_, so the condition reads the third peer itself.
  ASSERT_TRUE(until([&] {
    third.take();
    return third.eof;
  }));
  EXPECT_EQ(third.got, kBusyText);
  EXPECT_NE(log_.find("refused: every node is busy"), std::string::npos) << log_;
  EXPECT_EQ(bridge_->call_count(), 2u);

  // A node set free takes the next caller.
  caller_.hang_up();
  // Waits until the bridge has dropped node 1's board; a fourth caller who came sooner could still
  // find every node busy.
  ASSERT_TRUE(closed(board_));
  Peer fourth;
  fourth.fd = connect_to(bridge_->listen_port());
  EXPECT_TRUE(until([&] {
    pollfd p = {board_listener_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }));
}

TEST_F(BridgeTest, BadRequestIsRefusedAndTheCallerStaysOnTheBoard) {
  dir_.write("c/SF/LOCAL.SYS", "COM0:\r\n");
  // This folder lies beside drive C's and holds a valid drop file, so only the check for leaving
  // the drive can refuse it.
  std::filesystem::create_directories(dir_.path() + "outside");
  dir_.write("outside/DOOR.SYS", "COM2:\r\n");
  struct Case {
    const char* name;
    std::string request;
    std::string door;
    const char* logged;
  };
  const std::string script = dir_.path() + "door.sh";
  // The cases fail at different stages: parsing the request, mapping the path, reading the port,
  // and last the start of the door itself, where the drop file is good.
  const Case cases[] = {
      {"outside the drive", "C:\\..\\outside\\DOOR.SYS\r\n", script, "leads outside drive C:"},
      {"unmapped drive", "E:\\DOOR.SYS\r\n", script, "drive E: of E:\\DOOR.SYS is not mapped"},
      {"host path", dir_.path() + "outside/DOOR.SYS\r\n", script, "is not a DOS path"},
      {"missing", "C:\\SF\\GONE.SYS\r\n", script, "is missing"},
      {"local drop file", "C:\\SF\\LOCAL.SYS\r\n", script, "names no COM port"},
      {"empty request", "\r\n", script, "DOOR.REQ names no drop file"},
      {"door cannot start", "C:\\SF\\DOOR.SYS\r\n", dir_.path() + "no-such-door", "cannot start in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // done_written() below would otherwise be satisfied by the previous case's answer.
    std::filesystem::remove(exchange() + kDoneName);
    Options o = options();
    o.door = c.door;
    start(o);
    call();
    answer();
    request(c.request);
    ASSERT_TRUE(done_written());
    EXPECT_EQ(done_code(), std::to_string(kNotRun) + "\r\n");
    EXPECT_TRUE(seen(caller_, kDoorFailedText));
    EXPECT_NE(log_.find("node 1: door request refused: "), std::string::npos) << log_;
    EXPECT_NE(log_.find(c.logged), std::string::npos) << log_;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "args")) << "no door ran";
    board_.send("menu\r\n");
    EXPECT_TRUE(seen(caller_, "menu\r\n")) << "the call goes on";
    caller_ = Peer();
    board_ = Peer();
  }
}

// A request that is there before the board said a word to this caller was
// left by the call before (its caller hung up while the board went to the
// door): it names that caller's drop file, so it is answered, not run.
TEST_F(BridgeTest, RequestFromBeforeTheBoardAnsweredIsNotTheNewCallers) {
  start(options());
  call();
  // Written without answer() first, so the board has not yet sent this caller a byte.
  request("C:\\SF\\DOOR.SYS\r\n");
  ASSERT_TRUE(done_written());
  EXPECT_EQ(done_code(), std::to_string(kNotRun) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "args")) << "no door ran";
  EXPECT_NE(log_.find("from before the board answered this caller"), std::string::npos) << log_;
  std::filesystem::remove(exchange() + kDoneName);
  answer();
  // The same text as before now runs, which shows that only the board's answer in between makes
  // the difference.
  request("C:\\SF\\DOOR.SYS\r\n");
  ASSERT_TRUE(seen(caller_, "DOOR PROMPT\n")) << caller_.got << log_;
  EXPECT_EQ(caller_.got.find(kDoorFailedText), std::string::npos) << "the new caller was not told of the old request";
}

TEST_F(BridgeTest, RequestWithNoCallerIsAnsweredSoTheBoardGoesOn) {
  start(options());
  // No call() comes first, so the node has no caller when the folder is scanned.
  request("C:\\SF\\DOOR.SYS\r\n");
  ASSERT_TRUE(done_written());
  EXPECT_EQ(done_code(), std::to_string(kNotRun) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "args"));
  EXPECT_NE(log_.find("with no caller"), std::string::npos) << log_;
}

TEST_F(BridgeTest, RefusingModemPortIsLoggedAndTheCallerTold) {
  Options o = options();
  // The options already hold the port number, so the bridge dials a port that now refuses.
  board_listener_.reset();  // nothing listens on the modem port now
  start(o);
  // call() cannot be used here, as it waits for a connection to the board.
  caller_.fd = connect_to(bridge_->listen_port());
  ASSERT_TRUE(closed(caller_));
  EXPECT_NE(caller_.got.find(kNoAnswerText), std::string::npos) << caller_.got;
  EXPECT_NE(log_.find("node 1: the modem port 127.0.0.1:" + std::to_string(board_port_) + " refuses: "),
            std::string::npos)
      << log_;
  EXPECT_EQ(bridge_->call_count(), 0u);
}

TEST_F(BridgeTest, ExchangeFolderMustBeThere) {
  Options o = options();
  // The first node's folder is good, so the error shows that the check goes on to later nodes.
  // Port 1 is not dialed, because start() fails.
  o.nodes.push_back({dir_.path() + "missing", {"127.0.0.1", "1"}});
  Bridge b(o, [](const std::string&) {});
  std::string error;
  EXPECT_FALSE(b.start(&error));
  EXPECT_EQ(error, "exchange folder " + dir_.path() + "missing: No such file or directory");
}

TEST_F(BridgeTest, StopEndsTheDoorAndEveryCall) {
  dir_.write("door.sh",
             "#!/bin/sh\n"
             "trap 'exit 1' TERM\n"
             "echo > ../args\n"
             "while :; do sleep 0.05; done\n");
  start(options());
  call();
  answer();
  request("C:\\SF\\DOOR.SYS\r\n");
  // The script creates args only after setting its trap. Without waiting for that file, SIGTERM
  // could end the shell before the trap exists, and the code would not be 1.
  ASSERT_TRUE(until([&] { return bridge_->in_door(0) && std::filesystem::exists(dir_.path() + "args"); }));
  bridge_->stop();
  EXPECT_EQ(done_code(), "1\r\n") << "the door was asked to stop and its code written";
  // stop() has closed both connections by the time it returns, so one take() each reads through to
  // the end.
  caller_.take();
  board_.take();
  EXPECT_TRUE(caller_.eof);
  EXPECT_TRUE(board_.eof);
  EXPECT_NE(log_.find("ended (the bridge stops)"), std::string::npos) << log_;
}

}  // namespace
}  // namespace bridge
