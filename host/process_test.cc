/*
 * Runs the program search, wildcard expansion and child launching against real files in a
 * temporary directory and real processes. The launch tests compare run_child's single result: the
 * exit code, 128 plus the signal number for a killed child, or -1 with the reason in err when
 * nothing could be started. The last test passes in a relay whose pump calls record what they saw,
 * and checks those records once run_child has returned.
 */
#include "host/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/testing/temp_dir.h"

namespace host {
namespace {

// The mode is set by chmod after the write, so the umask has no say in whether the script is
// executable.
void make_script(const testing::TempDir& d, const std::string& name, const std::string& body, bool exec = true) {
  d.write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(d.file(name).c_str(), exec ? 0755 : 0644);
}

class ScopedPath {
 public:
  // PATH is copied because setenv may invalidate the pointer getenv gave. An unset PATH comes back
  // as an empty one.
  explicit ScopedPath(const std::string& p) : old_(getenv("PATH") ? getenv("PATH") : "") {
    ::setenv("PATH", p.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(FindProgram, SpawnRules) {
  testing::TempDir d;
  make_script(d, "PKZIP.EXE", "exit 0");
  make_script(d, "tool.com", "exit 0");
  make_script(d, "plain", "exit 0");
  make_script(d, "NOTEXEC", "exit 0", false);
  // Makes sub a directory inside the searched path, so the "sub" case shows that a directory is
  // not taken for a program.
  d.write("sub/inner", "");
  ScopedPath path("/nonexistent:" + d.path());
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"PKZIP", d.file("PKZIP.EXE")},
      {"pkzip", d.file("PKZIP.EXE")},
      {"pkzip.exe", d.file("PKZIP.EXE")},
      {"TOOL", d.file("tool.com")},
      {"plain", d.file("plain")},
      {d.file("PLAIN"), d.file("plain")},
      {d.file("pkzip"), d.file("PKZIP.EXE")},
      {"NOTEXEC", ""},
      {"sub", ""},
      {"missing", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(find_program(c.name), c.want) << c.name;
}

TEST(ExpandWildcards, DosMatchingSortedInWorkingDir) {
  testing::TempDir d;
  for (const char* n : {"b.msg", "A.MSG", "c.txt", ".hidden.msg", "NOEXT"}) d.write(n, "");
  d.write("dir.msg/x", "");
  std::vector<std::string> got = expand_wildcards({"-x", "*.MSG", "none*.zip", "plain"}, d.path());
  // Byte order puts A.MSG before b.msg. The hidden file and the directory dir.msg are left out,
  // and a pattern without matches stays as typed.
  EXPECT_EQ(got, (std::vector<std::string>{"-x", "A.MSG", "b.msg", "none*.zip", "plain"}));
  got = expand_wildcards({d.path() + "*.*"}, "");
  // As in DOS, *.* also takes NOEXT, which has no dot.
  EXPECT_EQ(got, (std::vector<std::string>{d.file("A.MSG"), d.file("NOEXT"), d.file("b.msg"), d.file("c.txt")}));
  got = expand_wildcards({"sub/?.txt"}, d.path());
  EXPECT_EQ(got, (std::vector<std::string>{"sub/?.txt"}));
  d.write("sub/q.txt", "");
  got = expand_wildcards({"sub/?.txt"}, d.path());
  EXPECT_EQ(got, (std::vector<std::string>{"sub/q.txt"}));
}

TEST(RunChild, ExitCodesStreamsAndDirectory) {
  testing::TempDir d;
  int err = 0;
  EXPECT_EQ(run_child({"/bin/true"}, {}, &err), 0);
  EXPECT_EQ(run_child({"/bin/sh", "-c", "exit 42"}, {}, &err), 42);
  EXPECT_EQ(run_child({"/bin/sh", "-c", "kill -TERM $$"}, {}, &err), 128 + 15);

  // Input and output descriptors, working directory, /dev/null input.
  d.write("in.txt", "hello\n");
  int in = ::open(d.file("in.txt").c_str(), O_RDONLY | O_CLOEXEC);
  int out = ::open(d.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ChildStreams s;
  s.input_fd = in;
  s.output_fd = out;
  s.working_dir = d.path();
  EXPECT_EQ(run_child({"/bin/sh", "-c", "cat; pwd"}, s, &err), 0);
  ::close(in);
  // Without an input descriptor cat meets end of file at once. The output descriptor is still open
  // at its old offset, so "end" lands after the first run's text.
  s.input_fd = -1;
  EXPECT_EQ(run_child({"/bin/sh", "-c", "cat; echo end"}, s, &err), 0);
  ::close(out);
  std::string dir = d.path();
  // pwd prints no trailing slash, while d.path() ends in one.
  dir.pop_back();
  EXPECT_EQ(d.read("out.txt"), "hello\n" + dir + "\nend\n");
}

TEST(RunChild, FailuresReportTheError) {
  testing::TempDir d;
  int err = 0;
  EXPECT_EQ(run_child({"no-such-program-here"}, {}, &err), -1);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(run_child({}, {}, &err), -1);
  // Found but not runnable: the exec error comes back from the child.
  d.write("bad", "#!/nonexistent/interpreter\n");
  ::chmod(d.file("bad").c_str(), 0755);
  // Cleared so that the ENOENT of the first case cannot satisfy the check below.
  err = 0;
  EXPECT_EQ(run_child({d.file("bad")}, {}, &err), -1);
  // The script exists; ENOENT is the kernel's answer for its missing interpreter.
  EXPECT_EQ(err, ENOENT);
  ChildStreams s;
  s.working_dir = d.file("missing-dir");
  err = 0;
  EXPECT_EQ(run_child({"/bin/true"}, s, &err), -1);
  EXPECT_EQ(err, ENOENT);
}

// A program waiting for input that never comes is ended at its bound; one
// that ends in time is not touched.
TEST(RunChild, ABoundEndsAProgramThatWaits) {
  int err = 0;
  bool timed_out = false;
  ChildStreams s;
  s.time_limit_ms = 100;
  s.timed_out = &timed_out;
  EXPECT_EQ(run_child({"/bin/sh", "-c", "exit 7"}, s, &err), 7);
  EXPECT_FALSE(timed_out);
  // SIGKILL is 9, so the result is 137, long before the 600 seconds are up.
  EXPECT_EQ(run_child({"/bin/sleep", "600"}, s, &err), 128 + SIGKILL);
  EXPECT_TRUE(timed_out);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// A relay that talks to the program itself and reports on its pidfd: the
// program waits for a line, then ends with code 7.
class WatchingRelay : public ChildRelay {
 public:
  Pumped pump(int program_fd, int exit_fd, int timeout_ms) override {
    exit_fds.push_back(exit_fd);
    if (!told) {
      // The program is blocked reading: its pidfd is not readable yet.
      struct pollfd p = {exit_fd, POLLIN, 0};
      readable_before_go = ::poll(&p, 1, 0) != 0;
      // A short or failed send leaves told false, so the next pass tries again; MSG_NOSIGNAL keeps
      // a closed peer from raising SIGPIPE.
      told = ::send(program_fd, "go\n", 3, MSG_NOSIGNAL) == 3;
      return Pumped::kGoingOn;
    }
    struct pollfd p = {exit_fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return Pumped::kGoingOn;
    if (!held_once) {
      // Say nothing of the end for one pass: the program must still be
      // there to reap afterwards, since only the relay's word ends the wait.
      held_once = true;
      return Pumped::kGoingOn;
    }
    siginfo_t info = {};
    // WNOWAIT leaves the child to be reaped, so run_child can still collect code 7. With WNOHANG,
    // waitid also returns 0 when nothing has ended, hence the zeroed info and the si_pid test.
    unreaped_after_end = ::waitid(P_PIDFD, static_cast<id_t>(exit_fd), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         info.si_pid != 0;
    return Pumped::kProgramEnded;
  }
  void finish(int, const std::string&) override { finished = true; }

  std::vector<int> exit_fds;
  bool told = false, held_once = false;
  // Each starts at the opposite of what the test expects, so a step that never ran fails it.
  bool readable_before_go = true, unreaped_after_end = false, finished = false;
};

TEST(RunChild, ARelayedProgramIsWatchedThroughItsPidfd) {
  WatchingRelay relay;
  ChildStreams streams;
  streams.relay = &relay;
  int err = 0;
  EXPECT_EQ(run_child({"/bin/sh", "-c", "read x; exit 7"}, streams, &err), 7) << err;
  ASSERT_FALSE(relay.exit_fds.empty());
  EXPECT_GE(relay.exit_fds.front(), 0);
  EXPECT_TRUE(std::all_of(relay.exit_fds.begin(), relay.exit_fds.end(),
                          [&](int fd) { return fd == relay.exit_fds.front(); }));
  EXPECT_FALSE(relay.readable_before_go);
  EXPECT_TRUE(relay.unreaped_after_end);
  EXPECT_TRUE(relay.finished);
}

}  // namespace
}  // namespace host
