#include "host/fd_line.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/clock.h"

namespace host {
namespace {

int set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

bool is_socket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool is_fifo(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

bool same_file(int a, int b) {
  struct stat sa, sb;
  if (a < 0 || b < 0 || ::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

FdLine::FdLine(int in, int out, bool owned) : in_(in), out_(out), owned_(owned) {
  socket_ = is_socket(in_);
  out_socket_ = out_ == in_ ? socket_ : is_socket(out_);
  // A write to a pipe whose reader is gone must show as a hang-up, not
  // end the door; run_child puts the default back for child programs. A
  // handler the door installed stays.
  struct sigaction pipe_action = {};
  if (is_fifo(out_) && ::sigaction(SIGPIPE, nullptr, &pipe_action) == 0 && pipe_action.sa_handler == SIG_DFL) {
    ::signal(SIGPIPE, SIG_IGN);
  }
  int bits = 0;
  modem_ = ::ioctl(in_, TIOCMGET, &bits) == 0;
  arm();
}

void FdLine::arm() {
  restored_ = false;
  saved_in_flags_ = set_nonblocking(in_);
  if (out_ != in_) saved_out_flags_ = set_nonblocking(out_);
  tty_saved_ = false;
  if (::isatty(in_) && ::tcgetattr(in_, &saved_tio_) == 0) {
    tty_saved_ = true;
    // Raw mode keeps the rate: cfmakeraw leaves the speed fields alone.
    struct termios raw = saved_tio_;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(in_, TCSANOW, &raw);
  }
}

FdLine::~FdLine() {
  restore();
  if (owned_) {
    ::close(in_);
    if (out_ != in_) ::close(out_);
  }
}

void FdLine::restore() {
  if (restored_) return;
  restored_ = true;
  if (tty_saved_) ::tcsetattr(in_, TCSADRAIN, &saved_tio_);
  if (saved_in_flags_ >= 0) ::fcntl(in_, F_SETFL, saved_in_flags_);
  if (out_ != in_ && saved_out_flags_ >= 0) ::fcntl(out_, F_SETFL, saved_out_flags_);
}

bool FdLine::gone(int err) {
  switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
      return false;
    default:
      hung_up_ = true;
      return true;
  }
}

int FdLine::read(uint8_t* buf, int n) {
  if (hung_up_) return -1;
  if (restored_) arm();
  if (n <= 0) return 0;
  ssize_t r = ::read(in_, buf, static_cast<size_t>(n));
  if (r > 0) return static_cast<int>(r);
  if (r == 0) {
    hung_up_ = true;
    return -1;
  }
  return gone(errno) ? -1 : 0;
}

int FdLine::write(const uint8_t* buf, int n) {
  if (hung_up_) return -1;
  if (restored_) arm();
  if (n <= 0) return 0;
  ssize_t w = out_socket_ ? ::send(out_, buf, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT)
                          : ::write(out_, buf, static_cast<size_t>(n));
  if (w >= 0) return static_cast<int>(w);
  return gone(errno) ? -1 : 0;
}

bool FdLine::wait_readable(int timeout_ms) {
  if (hung_up_) return true;
  if (restored_) arm();
  struct pollfd p = {in_, POLLIN, 0};
  int r = ::poll(&p, 1, static_cast<int>(real_ms(timeout_ms)));
  return r > 0;
}

bool FdLine::carrier() {
  if (hung_up_) return false;
  if (modem_) {
    int bits = 0;
    if (::ioctl(in_, TIOCMGET, &bits) != 0) return false;
    return (bits & TIOCM_CAR) != 0;
  }
  // Without modem lines the carrier lasts until hang-up or end of file;
  // look for them without taking any input.
  struct pollfd p = {in_, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return true;
  if (p.revents & (POLLERR | POLLNVAL)) {
    hung_up_ = true;
    return false;
  }
  if (socket_) {
    if (p.revents & (POLLIN | POLLRDHUP | POLLHUP)) {
      uint8_t c;
      ssize_t r = ::recv(in_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
      if (r == 0 || (r < 0 && gone(errno))) {
        hung_up_ = true;
        return false;
      }
    }
    return true;
  }
  // A pipe reports the hang-up only once its data has been read.
  if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) {
    hung_up_ = true;
    return false;
  }
  return true;
}

bool FdLine::cts() {
  if (!modem_) return true;
  int bits = 0;
  if (::ioctl(in_, TIOCMGET, &bits) != 0) return false;
  return (bits & TIOCM_CTS) != 0;
}

void FdLine::set_dtr(bool on) {
  if (modem_) {
    int bit = TIOCM_DTR;
    ::ioctl(in_, on ? TIOCMBIS : TIOCMBIC, &bit);
    return;
  }
  if (on || hung_up_.exchange(true)) return;
  close_connection();
}

// No modem lines: dropping DTR ends the connection at once, so the far
// end sees the call end now and not when the door exits.
void FdLine::close_connection() {
  restore();  // a terminal gets its mode back before it is let go
  if (socket_) ::shutdown(in_, SHUT_RDWR);
  if (out_ != in_ && out_socket_) ::shutdown(out_, SHUT_RDWR);
  // A pipe or terminal is closed by putting /dev/null in its place: the
  // descriptor numbers stay valid (standard input and output among them)
  // and nothing the door still writes reaches the caller.
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  if (!socket_) ::dup2(null_fd, in_);
  if (out_ != in_ && !out_socket_) ::dup2(null_fd, out_);
  ::close(null_fd);
}

void FdLine::set_rts(bool on) {
  if (!modem_) return;
  int bit = TIOCM_RTS;
  ::ioctl(in_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void WakeFd::signal() {
  const uint64_t one = 1;
  if (fd_) (void)!::write(fd_.get(), &one, sizeof one);
}

void WakeFd::drain() {
  uint64_t count = 0;
  if (fd_) (void)!::read(fd_.get(), &count, sizeof count);
}

void wait_line_io(int in_fd, int out_fd, int wake_fd, int timeout_ms) {
  struct pollfd p[3] = {{in_fd, POLLIN, 0}, {out_fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
  ::poll(p, 3, static_cast<int>(real_ms(timeout_ms)));
}

}  // namespace host
