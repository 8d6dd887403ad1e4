/*
 * Runs programs as children for tests, each in a session of its own, and collects what they print
 * against a deadline. A ChildSession holds one end of a pty or socket pair; start() forks, then
 * pump() does all the reading of the line and stderr, and send, read_until, read_for and wait_exit
 * call it so that a talkative child does not block. read_until moves a mark through the collected
 * output, wait_exit reaps the child, and the destructor kills one not yet reaped.
 * run_program_capture is the one-shot form with its own loop.
 */
#include "host/testing/child_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

extern char** environ;

namespace host::testing {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// argv and envp as the NUL-terminated arrays execve wants, built before
// fork so the child only makes async-signal-safe calls.
struct ExecImage {
  // args and envs own the text, and argv and envp point into it, so the pointers are taken only
  // once both vectors are full; growing one later, or copying the whole, would leave them pointing
  // at the old strings.
  std::vector<std::string> args;
  std::vector<std::string> envs;
  std::vector<char*> argv;
  std::vector<char*> envp;

  ExecImage(const std::vector<std::string>& a, const Env& extra) : args(a) {
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& [k, v] : extra) replaced = replaced || k == name;
      if (!replaced) envs.push_back(entry);
    }
    for (const auto& [k, v] : extra) envs.push_back(k + "=" + v);
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
  }
};

// In the child after fork: standard descriptors, directory, signals, exec.
[[noreturn]] void exec_child(const ExecImage& img, int in, int out, int err, const std::string& dir, int extra = -1,
                             int extra_as = -1) {
  // Move the sources out of the way first so that dup2 cannot clobber one.
  int fds[4] = {in, out, err, extra};
  int targets[4] = {0, 1, 2, extra_as};
  for (int& fd : fds) {
    // Copies land at 64 or above, clear of 0 to 2, and do not carry close-on-exec. With in = 5,
    // out = 5 and err = 2 they are 64, 65 and 66 if those are free.
    if (fd >= 0) fd = ::fcntl(fd, F_DUPFD, 64);
  }
  for (int i = 0; i < 4; ++i) {
    if (fds[i] >= 0 && targets[i] >= 0) ::dup2(fds[i], targets[i]);
  }
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  // Blocked signals and an ignored SIGPIPE would pass through exec, so the program would start
  // with the test's settings instead of the defaults.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  // The directory changes before the exec, so a relative argv[0] counts from dir; execve does not
  // search PATH.
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
    const char msg[] = "child_session: cannot change directory\n";
    ssize_t ignored = ::write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(127);
  }
  ::execve(img.argv[0], img.argv.data(), img.envp.data());
  const char msg[] = "child_session: exec failed: ";
  ssize_t ignored = ::write(2, msg, sizeof msg - 1);
  ignored = ::write(2, img.argv[0], std::strlen(img.argv[0]));
  ignored = ::write(2, "\n", 1);
  (void)ignored;
  _exit(127);
}

void set_cloexec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A death by signal is told as shells do: SIGKILL, 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Appends what is readable on fd; false at end of file (EIO on a pty master
// whose slave side is gone counts as the end).
bool take(int fd, std::string* into) {
  char buf[4096];
  for (;;) {
    // One successful read per call: the descriptors block, so a second read without a new poll
    // could wait for ever.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into->append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

}  // namespace

ChildSession::~ChildSession() {
  if (pid_ > 0) kill_and_reap();
  if (line_fd_ >= 0) ::close(line_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
  if (sysop_fd_ >= 0) ::close(sysop_fd_);
}

bool ChildSession::start(const ChildOptions& o) {
  if (pid_ > 0 || o.argv.empty()) {
    error_ = "already running or no program";
    return false;
  }
  ExecImage img(o.argv, o.env);
  int ours = -1, theirs = -1;
  if (o.line == ChildOptions::LineKind::kPty) {
    struct termios tio = {};
    cfmakeraw(&tio);
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    struct winsize size = {};
    size.ws_row = o.pty_rows;
    size.ws_col = o.pty_cols;
    if (::openpty(&ours, &theirs, nullptr, o.raw_pty ? &tio : nullptr, o.pty_rows ? &size : nullptr) != 0) {
      error_ = std::string("openpty: ") + std::strerror(errno);
      return false;
    }
  } else {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
      error_ = std::string("socketpair: ") + std::strerror(errno);
      return false;
    }
    ours = sv[0];
    theirs = sv[1];
  }
  // Without this the child would keep a copy of our end too, and closing the line here would never
  // reach it as a hangup.
  set_cloexec(ours);
  set_cloexec(theirs);
  int errpipe[2] = {-1, -1};
  if (o.err == ChildOptions::Stderr::kCapture && ::pipe2(errpipe, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    ::close(ours);
    ::close(theirs);
    return false;
  }
  bool pty = o.line == ChildOptions::LineKind::kPty;
  int sysop_master = -1, sysop_slave = -1;
  // The sysop's own terminal is a full PC screen, so both status rows fit.
  struct winsize sysop_size = {};
  sysop_size.ws_row = 25;
  sysop_size.ws_col = 80;
  // A session has one controlling terminal, so a pty line excludes the sysop's; the openpty call
  // runs only for a socket line.
  if (o.sysop_pty && (pty || ::openpty(&sysop_master, &sysop_slave, nullptr, nullptr, &sysop_size) != 0)) {
    error_ = "no sysop pty beside a pty line";
    ::close(ours);
    ::close(theirs);
    return false;
  }
  if (sysop_master >= 0) {
    set_cloexec(sysop_master);
    set_cloexec(sysop_slave);
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    ::close(ours);
    ::close(theirs);
    if (errpipe[0] >= 0) {
      ::close(errpipe[0]);
      ::close(errpipe[1]);
    }
    if (sysop_master >= 0) {
      ::close(sysop_master);
      ::close(sysop_slave);
    }
    return false;
  }
  if (pid == 0) {
    ::setsid();
    // Only a session leader can take a controlling terminal, so setsid comes first. It also makes
    // the child's pid its group id, which kill_and_reap relies on.
    if (pty) ::ioctl(theirs, TIOCSCTTY, 0);
    // Stays the controlling terminal after exec closes the descriptor.
    if (sysop_slave >= 0) ::ioctl(sysop_slave, TIOCSCTTY, 0);
    int err = o.err == ChildOptions::Stderr::kCapture ? errpipe[1] : o.err == ChildOptions::Stderr::kLine ? theirs : 2;
    // The line goes to the given descriptor number, standard input reads as empty, and standard
    // output joins wherever stderr goes.
    if (o.line_as_fd >= 0) {
      int null_fd = ::open("/dev/null", O_RDONLY);
      exec_child(img, null_fd, err, err, o.working_dir, theirs, o.line_as_fd);
    }
    exec_child(img, theirs, theirs, err, o.working_dir);
  }
  ::close(theirs);
  // While this copy of the write end stays open, reading err_fd_ would never meet the end of file.
  if (errpipe[1] >= 0) ::close(errpipe[1]);
  if (sysop_slave >= 0) ::close(sysop_slave);
  if (sysop_fd_ >= 0) ::close(sysop_fd_);
  sysop_fd_ = sysop_master;
  pid_ = pid;
  line_fd_ = ours;
  err_fd_ = errpipe[0];
  line_eof_ = false;
  exit_code_ = -1;
  output_.clear();
  stderr_.clear();
  match_end_ = 0;
  return true;
}

// False only when there is nothing left to watch; a timeout or an interrupted poll is true, so
// callers keep their own deadlines.
bool ChildSession::pump(int ms) {
  struct pollfd p[2];
  int n = 0;
  int line_at = -1, err_at = -1;
  if (line_fd_ >= 0 && !line_eof_) {
    line_at = n;
    p[n++] = {line_fd_, POLLIN, 0};
  }
  if (err_fd_ >= 0) {
    err_at = n;
    p[n++] = {err_fd_, POLLIN, 0};
  }
  if (n == 0) return false;
  int r = ::poll(p, static_cast<nfds_t>(n), ms);
  if (r <= 0) return true;
  if (line_at >= 0 && (p[line_at].revents & (POLLIN | POLLHUP | POLLERR))) {
    if (!take(line_fd_, &output_)) line_eof_ = true;
  }
  if (err_at >= 0 && (p[err_at].revents & (POLLIN | POLLHUP | POLLERR))) {
    if (!take(err_fd_, &stderr_)) {
      ::close(err_fd_);
      err_fd_ = -1;
    }
  }
  return true;
}

bool ChildSession::send(const std::string& bytes, int timeout_ms) {
  if (line_fd_ < 0) return false;
  int64_t deadline = now_ms() + timeout_ms;
  size_t done = 0;
  while (done < bytes.size()) {
    struct pollfd p = {line_fd_, POLLOUT, 0};
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) return false;
    if (::poll(&p, 1, left) <= 0) continue;
    if (p.revents & (POLLERR | POLLNVAL)) return false;
    ssize_t w = ::send(line_fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A pty is not a socket, so send refuses it and write takes over.
    if (w < 0 && errno == ENOTSOCK) w = ::write(line_fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<size_t>(w);
    // Keep draining the program's output so neither side stalls.
    pump(0);
  }
  return true;
}

bool ChildSession::read_until(const std::string& text, int timeout_ms) {
  int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    // The search starts after the last match, so each appearance is found once: in "ab ab" the
    // first call leaves the mark at 2, the second at 5. It runs before the deadline and end
    // checks, so text already collected counts even after the line has closed.
    size_t at = output_.find(text, match_end_);
    if (at != std::string::npos) {
      match_end_ = at + text.size();
      return true;
    }
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0 || line_eof_ || line_fd_ < 0) return false;
    pump(left);
  }
}

void ChildSession::read_for(int ms) {
  int64_t deadline = now_ms() + ms;
  for (;;) {
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0 || line_eof_ || line_fd_ < 0) return;
    pump(left);
  }
}

bool ChildSession::read_to_eof(int timeout_ms) {
  read_for(timeout_ms);
  return line_eof_;
}

void ChildSession::close_line() {
  if (line_fd_ >= 0) ::close(line_fd_);
  line_fd_ = -1;
}

int ChildSession::wait_exit(int timeout_ms) {
  if (pid_ <= 0) return exit_code_;
  int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    int status = 0;
    // Polling instead of blocking lets pump() empty the pipes meanwhile; a child stuck on a full
    // one would never exit.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      exit_code_ = decode_status(status);
      // Collect what the program left in the pipes.
      while (err_fd_ >= 0 || (line_fd_ >= 0 && !line_eof_)) {
        size_t before = output_.size() + stderr_.size();
        pump(10);
        // A process the child left behind may hold the pipes open, so a round without new bytes
        // ends the collecting as well as the end of file does.
        if (output_.size() + stderr_.size() == before) break;
      }
      return exit_code_;
    }
    if (r < 0 && errno != EINTR) {
      pid_ = -1;
      return -1;
    }
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) {
      kill_and_reap();
      return -1;
    }
    int step = left < 20 ? left : 20;
    // With nothing to watch pump() returns at once, so the wait is made here to keep the loop from
    // spinning.
    if (!pump(step)) ::poll(nullptr, 0, step);
  }
}

// pid_ must be above 0: kill with -1 would signal every process the user may reach. The group goes
// first, then the pid itself in case the child has not yet reached setsid.
void ChildSession::kill_and_reap() {
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  exit_code_ = -1;
}

RunResult run_program_capture(const std::vector<std::string>& argv, const std::string& input, const Env& env,
                              const std::string& working_dir, int timeout_ms) {
  RunResult result;
  if (argv.empty()) return result;
  ExecImage img(argv, env);
  // The input is a socket so that writing to a program that has gone away
  // cannot raise SIGPIPE in the test.
  int in[2], out[2], err[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return result;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return result;
  }
  if (::pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return result;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    exec_child(img, in[0], out[1], err[1], working_dir);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    for (int fd : {in[1], out[0], err[0]}) ::close(fd);
    return result;
  }
  int wfd = in[1];
  size_t sent = 0;
  if (input.empty()) {
    ::close(wfd);
    wfd = -1;
  }
  int rfd[2] = {out[0], err[0]};
  std::string* dest[2] = {&result.out, &result.err};
  int64_t deadline = now_ms() + timeout_ms;
  bool timed_out = false;
  // All three are served in one loop, since a program may fill its output pipe before it has read
  // its input, and writing everything first would then deadlock.
  while (rfd[0] >= 0 || rfd[1] >= 0 || wfd >= 0) {
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) {
      timed_out = true;
      break;
    }
    struct pollfd p[3];
    int n = 0;
    for (int fd : rfd) {
      if (fd >= 0) p[n++] = {fd, POLLIN, 0};
    }
    if (wfd >= 0) p[n++] = {wfd, POLLOUT, 0};
    if (::poll(p, static_cast<nfds_t>(n), left) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (p[i].revents == 0) continue;
      // Closed descriptors are left out of p, so an index says nothing and entries are matched by
      // descriptor.
      if (p[i].fd == wfd) {
        ssize_t w = ::send(wfd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) sent += static_cast<size_t>(w);
        // Closing marks the end of input. A program that has stopped reading also ends it, and its
        // output is still collected.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) {
          ::close(wfd);
          wfd = -1;
        }
        continue;
      }
      int k = p[i].fd == rfd[0] ? 0 : 1;
      if (!take(rfd[k], dest[k])) {
        ::close(rfd[k]);
        rfd[k] = -1;
      }
    }
  }
  for (int fd : {rfd[0], rfd[1], wfd}) {
    if (fd >= 0) ::close(fd);
  }
  if (timed_out) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A timeout gives -1 and not the 137 of the kill.
  result.exit_code = timed_out ? -1 : decode_status(status);
  return result;
}

}  // namespace host::testing
