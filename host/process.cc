#include "host/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/ascii_case.h"
#include "host/break_signal.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/unique_fd.h"

namespace host {
namespace {

bool executable_file(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// name in dir: exactly as written, else the first (sorted) executable
// whose name matches without regard to case.
std::string find_in(const std::string& dir, const std::string& name) {
  std::string exact = join_path(dir, name);
  if (executable_file(exact)) return exact;
  for (const DirEntry& e : list_directory(dir.empty() ? "." : dir)) {
    if (!equal_ignoring_case(e.name, name)) continue;
    std::string p = join_path(dir, e.name);
    if (executable_file(p)) return p;
  }
  return {};
}

}  // namespace

std::string find_program(const std::string& name) {
  if (name.empty()) return {};
  // DOS paths (a drive letter or backslashes) are mapped first.
  std::string host_name = name;
  if (name.find('\\') != std::string::npos || (name.size() >= 2 && name[1] == ':')) {
    auto p = resolve_path(name);
    if (!p) return {};
    host_name = *p;
  }
  size_t slash = host_name.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : host_name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? host_name : host_name.substr(slash + 1);
  if (base.empty()) return {};
  std::vector<std::string> names = {base};
  if (base.find('.') == std::string::npos) {
    names.push_back(base + ".com");
    names.push_back(base + ".exe");
  }
  std::vector<std::string> dirs;
  if (slash != std::string::npos) {
    dirs.push_back(resolve_or_missing(dir));
  } else {
    // As DOS does: the current directory, then each PATH directory.
    dirs.push_back("");
    std::string path = env("PATH");
    size_t start = 0;
    for (;;) {
      size_t colon = path.find(':', start);
      std::string d = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      dirs.push_back(d);  // an empty element is the current directory too
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  for (const std::string& d : dirs) {
    for (const std::string& n : names) {
      std::string found = find_in(d, n);
      if (!found.empty()) return found.find('/') == std::string::npos ? "./" + found : found;
    }
  }
  return {};
}

namespace {

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void child_exec(const char* path, char* const argv[], int in, int out, int err, const char* dir,
                             int report_fd) {
  int src[3] = {in, out, err};
  for (int i = 0; i < 3; ++i) {
    src[i] = ::fcntl(src[i], F_DUPFD_CLOEXEC, 10);
    // A door started with a standard descriptor closed gives the child
    // /dev/null in its place.
    if (src[i] < 0) {
      int null_fd = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
      src[i] = ::fcntl(null_fd, F_DUPFD_CLOEXEC, 10);
      if (null_fd >= 0) ::close(null_fd);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (src[i] < 0 || ::dup2(src[i], i) < 0) {
      int e = errno;
      ssize_t ignored = ::write(report_fd, &e, sizeof e);
      (void)ignored;
      _exit(127);
    }
  }
  // The child gets blocking descriptors, whatever the door uses.
  for (int i = 0; i < 3; ++i) {
    int fl = ::fcntl(i, F_GETFL);
    if (fl >= 0 && (fl & O_NONBLOCK)) ::fcntl(i, F_SETFL, fl & ~O_NONBLOCK);
  }
  // Nothing else of the door's reaches the child.
#ifdef SYS_close_range
  ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
#endif
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  if (dir != nullptr && ::chdir(dir) != 0) {
    int e = errno;
    ssize_t ignored = ::write(report_fd, &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  ::execv(path, argv);
  int e = errno;
  ssize_t ignored = ::write(report_fd, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

// Waits for the child; one that ends with the call is told to stop once a
// signal has ended the call (its line is gone, so nothing it does can
// succeed). False with errno set when waiting failed.
bool wait_child(pid_t pid, bool ends_with_call, int* status) {
  if (ends_with_call) {
    const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool told = false;
    for (;;) {
      pid_t r = ::waitpid(pid, status, WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) return false;
      if (!told && stop_signalled()) {
        ::kill(pid, SIGTERM);
        told = true;
      }
      if (pidfd) {
        struct pollfd p = {pidfd.get(), POLLIN, 0};
        ::poll(&p, 1, 100);
      } else {
        ::usleep(20000);
      }
    }
    return true;
  }
  while (::waitpid(pid, status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// wait_child with a bound: kills the program (SIGKILL) when it has not
// ended within limit_ms.
bool wait_child_bounded(pid_t pid, int limit_ms, int* status, bool* timed_out) {
  const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  struct timespec start {};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pid_t r = ::waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return false;
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= limit_ms) {
      ::kill(pid, SIGKILL);
      if (timed_out != nullptr) *timed_out = true;
      while (::waitpid(pid, status, 0) < 0) {
        if (errno != EINTR) return false;
      }
      return true;
    }
    const int wait_ms = static_cast<int>(std::min<long long>(limit_ms - spent, 100));
    if (pidfd) {
      struct pollfd p = {pidfd.get(), POLLIN, 0};
      ::poll(&p, 1, wait_ms);
    } else {
      ::usleep(static_cast<useconds_t>(std::min(wait_ms, 20)) * 1000);
    }
  }
}

// A pipe's two ends (read, write); false with errno set.
bool open_pipe(UniqueFd ends[2]) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  ends[0].reset(fds[0]);
  ends[1].reset(fds[1]);
  return true;
}

// Two connected stream sockets; false with errno set.
bool open_socket_pair(UniqueFd ends[2]) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  ends[0].reset(fds[0]);
  ends[1].reset(fds[1]);
  return true;
}

// Relays for the program until it has ended (status set), then hands the
// relay what the program wrote last and what it left unread. A caller who
// goes away shuts the pair, so the program sees its line end. The relay
// watches the program's pidfd, so the program is reaped once, when it has
// ended; without one (an old kernel) every pass looks.
bool relay_until_exit(pid_t pid, const UniqueFd pair[2], ChildRelay& relay, bool ends_with_call, int* status,
                      int* err) {
  const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  // A pass ends early on the line, the program or its end: the timeout only
  // bounds how late a stop signal is passed on.
  const int pump_ms = pidfd ? 100 : 20;
  bool caller_gone = false;
  bool ended = !pidfd;
  bool told = false;
  for (;;) {
    if (ended || caller_gone) {
      pid_t r = ::waitpid(pid, status, caller_gone || pidfd ? 0 : WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) {
        *err = errno;
        return false;
      }
    }
    if (ends_with_call && !told && stop_signalled()) {
      ::kill(pid, SIGTERM);
      told = true;
    }
    if (caller_gone) continue;
    switch (relay.pump(pair[0].get(), pidfd.get(), pump_ms)) {
      case ChildRelay::Pumped::kGoingOn:
        break;
      case ChildRelay::Pumped::kProgramEnded:
        ended = true;
        break;
      case ChildRelay::Pumped::kCallerGone:
        caller_gone = true;
        ::shutdown(pair[0].get(), SHUT_RDWR);
        break;
    }
  }
  std::string unread;
  for (;;) {
    char buf[4096];
    ssize_t n = ::recv(pair[1].get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    unread.append(buf, static_cast<size_t>(n));
  }
  relay.finish(pair[0].get(), unread);
  return true;
}

// The descriptors a child starts with: its input and output (one end of a
// socket pair for a relayed program, which the door keeps both ends of: its
// own copy of the program's end gives back, afterwards, what the program
// left unread; /dev/null for no input) and the sysop's terminal for its
// error output, which never goes to the caller's line.
struct ChildFds {
  UniqueFd pair[2];
  UniqueFd null_fd;
  int in = -1;
  int out = -1;
  int sysop = 2;
};

bool open_child_fds(const ChildStreams& streams, ChildFds* fds, int* err) {
  if (streams.relay != nullptr && !open_socket_pair(fds->pair)) {
    *err = errno;
    return false;
  }
  fds->in = streams.relay != nullptr ? fds->pair[1].get() : streams.input_fd;
  if (fds->in < 0) {
    fds->null_fd.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!fds->null_fd) {
      *err = errno;
      return false;
    }
    fds->in = fds->null_fd.get();
  }
  fds->sysop = console_output_fd() >= 0 ? console_output_fd() : 2;
  fds->out = streams.relay != nullptr ? fds->pair[1].get() : streams.output_fd >= 0 ? streams.output_fd : fds->sysop;
  return true;
}

// Forks and executes path in the child. The pid, or -1 with *err set. *exec_err
// is the child's errno when the program could not be executed (the child has
// then ended), 0 when it runs.
pid_t start_child(const std::string& path, std::vector<std::string> args, const std::string& dir, ChildFds& fds,
                  int* exec_err, int* err) {
  std::vector<char*> cargv;
  cargv.reserve(args.size() + 1);
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  // The child writes its errno here when exec fails; a pipe closed by a
  // successful exec reads as nothing.
  UniqueFd report[2];
  if (!open_pipe(report)) {
    *err = errno;
    return -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    report[0].reset();
    child_exec(path.c_str(), cargv.data(), fds.in, fds.out, fds.sysop, dir.empty() ? nullptr : dir.c_str(),
               report[1].get());
  }
  int fork_err = errno;
  report[1].reset();
  fds.null_fd.reset();
  if (pid < 0) {
    *err = fork_err;
    return -1;
  }
  int child_err = 0;
  ssize_t got;
  do {
    got = ::read(report[0].get(), &child_err, sizeof child_err);
  } while (got < 0 && errno == EINTR);
  *exec_err = got == static_cast<ssize_t>(sizeof child_err) ? child_err : 0;
  return pid;
}

// Relays and waits for a started child as streams ask; false with *err set
// when waiting failed.
bool finish_child(pid_t pid, bool started, ChildFds& fds, const ChildStreams& streams, int* status, int* err) {
  bool waited = false;
  if (streams.relay != nullptr) {
    // Only a program that started has anything to relay.
    if (started) {
      waited = relay_until_exit(pid, fds.pair, *streams.relay, streams.ends_with_call, status, err);
      if (!waited) return false;
    }
    fds.pair[0].reset();
    fds.pair[1].reset();
  }
  if (streams.timed_out != nullptr) *streams.timed_out = false;
  if (!waited && streams.time_limit_ms > 0) {
    if (!wait_child_bounded(pid, streams.time_limit_ms, status, streams.timed_out)) {
      *err = errno;
      return false;
    }
    waited = true;
  }
  if (!waited && !wait_child(pid, streams.ends_with_call, status)) {
    *err = errno;
    return false;
  }
  return true;
}

}  // namespace

int run_child(const std::vector<std::string>& argv, const ChildStreams& streams, int* err) {
  int dummy = 0;
  if (err == nullptr) err = &dummy;
  *err = 0;
  if (argv.empty()) {
    *err = ENOENT;
    return -1;
  }
  std::string path = find_program(argv[0]);
  if (path.empty()) {
    *err = ENOENT;
    return -1;
  }
  std::string dir;
  if (!streams.working_dir.empty()) dir = resolve_or_missing(streams.working_dir);
  ChildFds fds;
  if (!open_child_fds(streams, &fds, err)) return -1;
  int exec_err = 0;
  const pid_t pid = start_child(path, argv, dir, fds, &exec_err, err);
  if (pid < 0) return -1;
  int status = 0;
  if (!finish_child(pid, exec_err == 0, fds, streams, &status, err)) return -1;
  if (exec_err != 0) {
    *err = exec_err;
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Ended by a signal: reported as the shell does, 128 + the signal number.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace host
