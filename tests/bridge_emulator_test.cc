// A DOS board in a real emulator hands its callers to the door: DOSBox runs
// a small board of our own (tests/support/test_board.asm) on its virtual
// modem, pelorin-bridge takes the calls, dials the modem and runs pelorin
// when the board's door entry (PELDOOR.BAT) asks for it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/process.h"
#include "tests/support/caller_telnet.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/message_base.h"
#include "tests/support/reply_packet.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

// A port nothing listens on at the moment.
int free_port() {
  // The zeroed address asks for port 0, so the kernel chooses. The socket is closed again before
  // returning, so the number is not reserved for the caller.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Stays 0 when bind or getsockname fails.
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

// A program running in the background with its output in a file; killed
// when the test is done with it.
class Background {
 public:
  // Does nothing if the program was never started or has already been reaped.
  ~Background() { stop(SIGKILL); }
  // True means only that the fork worked. A failure after it shows later as the exit code: 126 for
  // the directory, 127 for the program itself.
  bool start(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
             const std::string& dir, const std::string& log) {
    log_ = log;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      // These are added to the inherited environment and replace variables of the same name.
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      // execv wants a null-terminated array of pointers. They point into argv's strings, which
      // live on in the child's copy of memory.
      std::vector<char*> args;
      args.reserve(argv.size() + 1);
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    return pid_ > 0;
  }
  // Also reaps the program once it has ended and keeps its exit code. Setting pid_ to -1 then
  // prevents a later wait or signal on a number the system may have given to another process.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Death by a signal is told apart as 128 plus its number, so SIGKILL (9) gives 137.
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }
  // Sends sig and waits up to 15 seconds; the exit code, -1 when it did not end.
  int stop(int sig) {
    // Ended earlier: the code is the one running() kept, or -1 if nothing was ever started.
    if (!running()) return code_;
    ::kill(pid_, sig);
    // 1500 waits of 10 ms make the 15 seconds; running() picks up the exit code as soon as there
    // is one.
    for (int i = 0; i < 1500 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    return code_;
  }
  std::string log() const { return file_exists(log_) ? read_file(log_) : ""; }
  // The end of the log, for a failure's message.
  std::string log_tail() const {
    std::string l = log();
    return l.size() > 3000 ? l.substr(l.size() - 3000) : l;
  }

 private:
  pid_t pid_ = -1;
  int code_ = -1;
  std::string log_;
};

// The caller's telnet client, written apart from the bridge's: it agrees to
// ECHO, SGA and BINARY, refuses the rest, answers each change of state once,
// and keeps the data it was sent.
class Caller {
 public:
  // The descriptor is kept even when the connection fails, and the destructor closes it.
  bool connect(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Caller() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  // A partly sent string counts as a failure. MSG_NOSIGNAL turns a closed connection into an error
  // instead of a SIGPIPE that would end the test program.
  bool send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until text has come after the previous match; false on timeout or hang-up.
  bool read_until(const std::string& text, int ms = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      // Searching comes before the end and time checks, so text that arrived just before a hang-up
      // is still found.
      size_t at = data_.find(text, from_);
      if (at != std::string::npos) {
        // The next search starts behind this match. Waiting for the same prompt after a command
        // therefore needs a new prompt, not the one already seen.
        from_ = at + text.size();
        return true;
      }
      if (eof_ || std::chrono::steady_clock::now() > end) return false;
      pump(50);
    }
  }
  bool read_to_eof(int ms = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!eof_ && std::chrono::steady_clock::now() < end) pump(50);
    return eof_;
  }
  const std::string& data() const { return data_; }

 private:
  // Waits up to ms for input, takes at most one buffer of it and sends the answers to all its
  // telnet commands together.
  void pump(int ms) {
    pollfd p = {fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    const ssize_t r = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (r <= 0) {
      // Zero bytes mean the other side closed. An error other than EAGAIN also ends the reading,
      // so the loops above do not run on until their time-out.
      eof_ = r == 0 || errno != EAGAIN;
      return;
    }
    std::string reply;
    for (ssize_t i = 0; i < r; ++i) take(static_cast<uint8_t>(buf[i]), &reply);
    if (!reply.empty()) send(reply);
  }
  // Works one byte at a time with its state in members, so a command split between two reads is
  // still put together.
  void take(uint8_t b, std::string* reply) {
    if (state_ == 0) {
      if (b == 0xff) {
        state_ = 1;
      } else {
        data_ += static_cast<char>(b);
      }
    } else if (state_ == 1) {
      if (b == 0xff) data_ += '\xff';
      command_ = b;
      state_ = b >= 0xfb ? 2 : 0;
    } else {
      answer(command_, b, reply);
      state_ = 0;
    }
  }
  // For example WILL 1 (FBh 01h) is answered DO 1 (FDh 01h) and remembered, and the same WILL
  // again gets no answer. WILL 24 gets DONT 24, and DO 1 gets WONT 1, because echoing is accepted
  // from the bridge only.
  void answer(uint8_t command, uint8_t opt, std::string* reply) {
    const bool his = command == 0xfb || command == 0xfc;  // WILL/WONT: the bridge's side
    const bool on = command == 0xfb || command == 0xfd;
    std::set<int>& enabled = his ? his_ : mine_;
    // Option 0 is BINARY, 1 is ECHO and 3 is SGA.
    const bool wanted = his ? (opt == 0 || opt == 1 || opt == 3) : (opt == 0 || opt == 3);
    // Without this the two sides could go on confirming each other's confirmations for ever. It
    // also keeps silent when an option that was never on is turned off.
    if (on == (enabled.count(opt) != 0)) return;  // no change: no answer
    // A refused option is not remembered, so a repeated offer is refused again.
    if (on && !wanted) {
      *reply += std::string{'\xff', static_cast<char>(his ? 0xfe : 0xfc), static_cast<char>(opt)};
      return;
    }
    if (on) {
      enabled.insert(opt);
    } else {
      enabled.erase(opt);
    }
    const uint8_t yes = his ? 0xfd : 0xfb, no = his ? 0xfe : 0xfc;
    *reply += std::string{'\xff', static_cast<char>(on ? yes : no), static_cast<char>(opt)};
  }

  int fd_ = -1;
  // 0 in plain data, 1 after an FFh, 2 when the option byte is due.
  int state_ = 0;
  uint8_t command_ = 0;
  bool eof_ = false;
  // Holds everything received since the connection, so a failure message can show the whole call.
  std::string data_;
  size_t from_ = 0;
  // Options now on: his_ for the bridge's side of the connection, mine_ for this client's.
  std::set<int> his_, mine_;
};

// An array and not a pointer, because the telnet test takes its length with sizeof.
const char kGreeting[] = "Welcome to the DOS test board\r\n";
const char kAfterDoor[] = "Back on the DOS test board after the door\r\n";

// Sets up a fresh board, DOSBox and bridge for each test. The order matters: the board's program
// is assembled first, DOSBox must have it waiting for a ring next, and only then does the bridge
// start that dials its modem.
class BridgeEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists("/usr/bin/dosbox") || !file_exists("/usr/bin/nasm")) {
      GTEST_SKIP() << "dosbox or nasm is not installed (scripts/install-deps.sh installs both)";
    }
    ASSERT_TRUE(board_.ok());
    std::string joe = user_record("Joe Caller");
    joe[104] = 'Z';  // Zmodem
    joe[40] = 1;     // conference 1 selected
    write_file(board_.home() + "USERS.PEL", joe);
    std::filesystem::create_directories(drive_c() + "EXCH");
    std::filesystem::create_directories(caller_dir());

    // The board, with the drop file it writes for each caller built in.
    write_file(board_.scratch() + "doorsys.bin", read_file(board_.remote_door_sys()));
    auto nasm = host::testing::run_program_capture({"/usr/bin/nasm", "-f", "bin", "-I", board_.scratch(), "-o",
                                                    drive_c() + "BOARD.COM",
                                                    source_path("tests/support/test_board.asm")});
    ASSERT_EQ(nasm.exit_code, 0) << nasm.err;
    write_file(drive_c() + "PELDOOR.BAT", read_file(source_path("data/PELDOOR.BAT")));

    // This number goes both into DOSBox's modem settings and into the bridge's --node, so the two
    // meet there. Callers use the other port.
    const int modem = free_port();
    bridge_port_ = free_port();
    // The autoexec loop runs the board, the door entry and the board again with A, then starts
    // over, so one emulator can serve several calls.
    write_file(board_.scratch() + "dosbox.conf",
               "[sdl]\nnosound=true\n[mixer]\nnosound=true\n[cpu]\ncycles=max\n"
               "[serial]\nserial1=modem listenport:" +
                   std::to_string(modem) +
                   "\n[autoexec]\n"
                   "mount c " + drive_c() + "\nc:\nset PELEXCH=C:\\EXCH\n"
                   ":again\nBOARD.COM\ncall PELDOOR.BAT C:\\DOOR.SYS\nBOARD.COM A\ngoto again\n");
    // The dummy SDL drivers let DOSBox run on a machine without a display or sound.
    ASSERT_TRUE(dosbox_.start({"/usr/bin/dosbox", "-conf", board_.scratch() + "dosbox.conf"},
                              {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", board_.scratch()}},
                              board_.scratch(), board_.scratch() + "dosbox.log"));
    // An emulator that ended by itself skips the test as a limit of the machine; one still running
    // without a ready board is a real failure.
    if (!board_waiting()) {
      if (!dosbox_.running()) GTEST_SKIP() << "dosbox cannot run here:\n" << dosbox_.log_tail();
      FAIL() << "the board never raised DTR:\n" << dosbox_.log_tail();
    }

    const std::string bridge_log = board_.scratch() + "bridge.log";
    ASSERT_TRUE(bridge_.start({build_path("bridge/pelorin-bridge"), "--listen",
                               "127.0.0.1:" + std::to_string(bridge_port_), "--node",
                               drive_c() + "EXCH@127.0.0.1:" + std::to_string(modem), "--door",
                               build_path("door/pelorin"), "--home", board_.home()},
                              {{"PELORIN_DRIVE_C", drive_c()}, {"PELORIN_CONSOLE", "none"}}, board_.scratch(),
                              bridge_log));
    // The bridge's log is polled for up to 15 seconds, since a caller connecting before it listens
    // would be refused.
    for (int i = 0; i < 1500 && bridge_.log().find("listening on") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(bridge_.log().find("listening on"), std::string::npos) << bridge_.log();
  }

  // The board has raised DTR and waits for a ring (it says so with a file).
  bool board_waiting() {
    const std::string flag = drive_c() + "READY.FLG";
    // Gives up after 20 seconds, or at once when DOSBox has ended.
    for (int i = 0; i < 2000 && dosbox_.running(); ++i) {
      if (file_exists(flag)) {
        // Removing the flag makes the next wait depend on a new one, so an old flag cannot pass
        // for a board ready again.
        std::filesystem::remove(flag);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The caller's rz or sz on its side of the connection.
  int run_caller(int fd, const std::string& command) {
    // The relay uses the same socket as the Caller, so what it reads during the transfer never
    // appears in the Caller's data().
    CallerTelnet peer(fd);
    host::ChildStreams streams;
    streams.relay = &peer;
    streams.working_dir = caller_dir();
    int err = 0;
    return host::run_child({"/bin/sh", "-c", command}, streams, &err);
  }

  std::string drive_c() const { return board_.scratch() + "dos/c/"; }
  std::string caller_dir() const { return board_.scratch() + "caller/"; }

  // Declared before the programs and so destroyed after them: both are killed before the board
  // they use goes away.
  SampleBoard board_;
  Background dosbox_, bridge_;
  int bridge_port_ = 0;
};

TEST_F(BridgeEmulatorTest, CallerGetsTheDoorFromTheBoardAndComesBack) {
  Caller caller;
  ASSERT_TRUE(caller.connect(bridge_port_));
  ASSERT_TRUE(caller.read_until(kGreeting)) << caller.data() << bridge_.log_tail() << dosbox_.log_tail();
  ASSERT_TRUE(caller.read_until(kPrompt)) << caller.data() << bridge_.log_tail();

  // A packet down with the caller's real rz, over the bridge's connection.
  ASSERT_TRUE(caller.send("d;y\r"));
  // The transfer program takes over the socket only after this text, so the Caller has read the
  // door's screen first.
  ASSERT_TRUE(caller.read_until(kAbortHint)) << caller.data();
  EXPECT_EQ(run_caller(caller.fd(), "rz -b -q -y"), 0);
  ASSERT_TRUE(caller.read_until(kPrompt)) << caller.data();
  const std::string sent = read_file(board_.home() + "SAMPLE.QWK");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(read_file(caller_dir() + "SAMPLE.QWK"), sent);

  // A reply packet up with sz.
  Reply reply;
  reply.subject = "From the emulator";
  reply.text = "Posted through the board's door entry.\n";
  // Written to the directory run_caller works in, which is why sz below finds it by its bare name.
  ASSERT_TRUE(write_reply_packet(caller_dir() + "SAMPLE.REP", board_.bbsid(), {reply}, board_.scratch()));
  const int before = message_count(board_.msgs(), 1);
  ASSERT_TRUE(caller.send("U\r"));
  ASSERT_TRUE(caller.read_until(kAbortHint)) << caller.data();
  EXPECT_EQ(run_caller(caller.fd(), "sz -b -q SAMPLE.REP"), 0);
  ASSERT_TRUE(caller.read_until(kPrompt)) << caller.data();
  ASSERT_EQ(message_count(board_.msgs(), 1), before + 1);
  // Messages are counted from 0 here, so the old count is the index of the new one.
  EXPECT_EQ(message_subject(board_.msgs(), 1, before), "From the emulator");

  // Quit: back on the board, which greets again and hangs up.
  ASSERT_TRUE(caller.send("Q\r"));
  EXPECT_TRUE(caller.read_until(kAfterDoor)) << caller.data() << bridge_.log_tail();
  EXPECT_TRUE(caller.read_to_eof()) << "the board's hang-up ends the call";

  // SetUp removed the first flag, so this one shows that the board went round its loop and raised
  // DTR again.
  ASSERT_TRUE(board_waiting()) << "the board answers the next call";
  // Code 0 means the bridge ended in an orderly way on SIGTERM; death by the signal would give
  // 143. Its log is read only afterwards, when nothing more is added.
  EXPECT_EQ(bridge_.stop(SIGTERM), 0);
  const std::string log = bridge_.log();
  EXPECT_NE(log.find("node 1: door for 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("ended with code 0 after "), std::string::npos) << log;
  EXPECT_NE(log.find("on node 1 ended (the board hung up) after "), std::string::npos) << log;
}

TEST_F(BridgeEmulatorTest, RealTelnetClientGetsACleanScreen) {
  host::testing::ChildSession client;
  host::testing::ChildOptions co;
  // The dash before the port makes telnet open the negotiation itself, which it leaves out on
  // ports other than its usual one. The -- keeps that dash from being read as an option.
  co.argv = {"/usr/bin/telnet", "--", "127.0.0.1", "-" + std::to_string(bridge_port_)};
  // On a pty the client behaves as it does at a user's terminal.
  co.line = host::testing::ChildOptions::LineKind::kPty;
  co.err = host::testing::ChildOptions::Stderr::kLine;
  co.env = {{"HOME", board_.scratch()}, {"TERM", "xterm"}};
  ASSERT_TRUE(client.start(co)) << client.error();
  ASSERT_TRUE(client.read_until(kGreeting, kWaitMs)) << client.output() << bridge_.log_tail();
  ASSERT_TRUE(client.read_until(kPrompt, kWaitMs)) << client.output() << bridge_.log_tail();
  ASSERT_TRUE(client.send("Q\r"));
  EXPECT_TRUE(client.read_until(kAfterDoor, kWaitMs)) << client.output();
  EXPECT_TRUE(client.read_until("Connection closed by foreign host.", kWaitMs)) << client.output();
  EXPECT_EQ(client.wait_exit(kWaitMs), 0);
  // Nothing of the negotiation, no doubled FFh and no CR NUL padding shows.
  const std::string& shown = client.output();
  EXPECT_EQ(shown.find('\xff'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\0'), std::string::npos) << shown;
  const size_t greeting = shown.find(kGreeting);
  ASSERT_NE(greeting, std::string::npos);
  // sizeof counts the closing NUL, so for the 31 characters of the greeting it is 32 and the
  // comparison starts at the first byte after them.
  EXPECT_EQ(shown.compare(greeting + sizeof kGreeting - 1, 2, "\r\n"), 0)
      << "the door's screen follows the greeting at once: " << shown.substr(greeting, 80);
}

}  // namespace
}  // namespace tests
