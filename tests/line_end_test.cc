// How a call ends and what the sysop sees, with the built door: signals
// from a front end, the hang-up of a line without modem lines, the sysop's
// terminal beside a caller on a socket, and a line that cannot be opened.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"

namespace tests {
namespace {

namespace fs = std::filesystem;
using host::testing::ChildOptions;
using host::testing::ChildSession;

const std::regex kClosed("    ----- Closed DOOR Pelorin at \\d\\d:\\d\\d:\\d\\d -----");

class LineEndTest : public ::testing::Test {
 protected:
  void SetUp() override { install_default_home(home_); }
  std::string callers_log() const { return home_.gen_dir() + "CALLERS.TMP"; }

  // The door on a socket, its controlling terminal a pty of its own where
  // the sysop's screen is drawn.
  std::unique_ptr<ChildSession> start_with_sysop_terminal() {
    ChildOptions o = home_.door_options({home_.door_sys_path()});
    std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_CONSOLE"; });
    o.env.push_back({"TERM", "xterm"});
    o.sysop_pty = true;
    auto s = std::make_unique<ChildSession>();
    EXPECT_TRUE(s->start(o)) << s->error();
    return s;
  }

  DoorHome home_;
};

// What the sysop's terminal shows, escape sequences taken out, until text
// appears (false after about 15 seconds).
bool sysop_sees(int fd, std::string* drawn, const std::string& text) {
  for (int i = 0; i < 150; ++i) {
    if (strip_ansi(*drawn).find(text) != std::string::npos) return true;
    struct pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    drawn->append(buf, static_cast<size_t>(n));
  }
  return false;
}

TEST_F(LineEndTest, StopSignalsEndTheCallAsALostCarrier) {
  // A front end that saw the caller go sends one of these while the line
  // is still open; each ends the call through the normal shut-down.
  for (int sig : {SIGTERM, SIGQUIT, SIGPIPE, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(callers_log());
    fs::remove(home_.home() + "USERS.PEL");
    auto s = start_door(home_);
    ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
    ASSERT_EQ(::kill(s->pid(), sig), 0);
    EXPECT_EQ(s->wait_exit(kWaitMs), 0) << s->stderr_output();
    auto lines = log_lines(callers_log());
    ASSERT_EQ(lines.size(), 3u) << read_file(callers_log());
    EXPECT_EQ(lines[1], "    TEXT42");
    EXPECT_TRUE(std::regex_match(lines[2], kClosed)) << lines[2];
    EXPECT_EQ(home_.user_records().size(), 1u) << "the caller's settings are saved";
    EXPECT_FALSE(fs::exists(home_.home() + "TMP1.$$$"));
  }
}

TEST_F(LineEndTest, HangUpWithoutModemLinesClosesTheLineAtOnce) {
  // After the goodbye's last line and its one second, nothing is left to
  // wait for on a socket or a pty: the door is gone well before the
  // two-second DTR waits of a modem would have run.
  const struct {
    const char* name;
    bool pty;
    const char* com1;  // nullptr: the fixture's own setting
  } lines[] = {{"socket", false, nullptr}, {"pty", true, nullptr}, {"telnet on a socket", false, "telnet"}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.name);
    StartOptions o;
    o.pty = line.pty;
    if (line.com1 != nullptr) o.env.push_back({"PELORIN_COM1", line.com1});
    auto s = start_door(home_, o);
    ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();
    ASSERT_TRUE(s->send("G\r"));
    ASSERT_TRUE(s->read_until("10 seconds..", kWaitMs)) << s->output();
    ASSERT_TRUE(s->send("\x1b"));
    ASSERT_TRUE(s->read_until("Thank you for using ", kWaitMs)) << s->output();
    const auto farewell = std::chrono::steady_clock::now();
    EXPECT_TRUE(s->read_to_eof(kWaitMs));
    EXPECT_EQ(s->wait_exit(kWaitMs), 0);
    const auto took = std::chrono::steady_clock::now() - farewell;
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    auto lines = log_lines(callers_log());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), kClosed)) << lines.back();
  }
}

TEST_F(LineEndTest, SysopSeesACallerOnASocketAndCtrlBackslashIsAKey) {
  auto s = start_with_sysop_terminal();
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
  std::string drawn;
  // The status line (the pty has 24 rows: the first status row is the last).
  EXPECT_TRUE(sysop_sees(s->sysop_fd(), &drawn, "(19200E) SYSOP - SPRINGFIELD")) << drawn;
  EXPECT_TRUE(sysop_sees(s->sysop_fd(), &drawn, "Command?")) << drawn;
  EXPECT_EQ(s->output().find("SPRINGFIELD"), std::string::npos) << "nothing of the sysop's screen on the line";
  // Ctrl-\ on the sysop's terminal is a key, not a signal that stops the door.
  ASSERT_EQ(::write(s->sysop_fd(), "\x1c", 1), 1);
  s->read_for(300);
  ASSERT_TRUE(s->send("Q\r"));
  EXPECT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0) << s->stderr_output();
  auto lines = log_lines(callers_log());
  ASSERT_EQ(lines.size(), 2u) << "a quit, no lost carrier: " << read_file(callers_log());
  EXPECT_TRUE(std::regex_match(lines[1], kClosed)) << lines[1];
}

TEST_F(LineEndTest, LineThatCannotBeOpenedFailsTheDoorOpen) {
  auto env = home_.env();
  for (auto& e : env)
    if (e.first == "PELORIN_COM1") e.second = "/dev/nonexistent";
  auto r =
      host::testing::run_program_capture({build_path("door/pelorin"), home_.door_sys_path()}, "", env, home_.home());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.find("* Error opening Pelorin DOOR [Code 9]"), 0u) << r.err;
  EXPECT_NE(r.err.find("/dev/nonexistent: No such file or directory"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(file_exists(callers_log())) << "the door never opened";
}

TEST_F(LineEndTest, LineOnADescriptorIsLogged) {
  ChildOptions o = home_.door_options({home_.door_sys_path()});
  o.line_as_fd = 5;
  for (auto& e : o.env)
    if (e.first == "PELORIN_COM1") e.second = "fd:5";
  ChildSession s;
  ASSERT_TRUE(s.start(o)) << s.error();
  ASSERT_TRUE(s.read_until(kPrompt, kWaitMs)) << s.output() << s.stderr_output();
  quit_door(s);
  auto lines = log_lines(callers_log());
  ASSERT_EQ(lines.size(), 3u) << read_file(callers_log());
  EXPECT_EQ(lines[1], "    COM1 line: fd:5");
}

}  // namespace
}  // namespace tests
