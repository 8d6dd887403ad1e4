// The caller's side of a telnet connection for its own rz or sz.
#pragma once
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "host/process.h"

namespace tests {

inline constexpr char kCallerIac = '\xff';

// The caller's telnet side for its rz or sz, written apart from the door's:
// what comes from the door loses its doubled FFh and its commands, what the
// program sends has its FFh doubled.
class CallerTelnet : public host::ChildRelay {
 public:
  explicit CallerTelnet(int door_fd) : door_(door_fd) {}
  Pumped pump(int program_fd, int exit_fd, int timeout_ms) override {
    struct pollfd p[3] = {{door_, POLLIN, 0}, {program_fd, POLLIN, 0}, {exit_fd, POLLIN, 0}};
    ::poll(p, 3, timeout_ms);
    char buf[8192];
    if (p[0].revents & (POLLIN | POLLHUP)) {
      ssize_t r = ::recv(door_, buf, sizeof buf, MSG_DONTWAIT);
      if (r == 0) return Pumped::kCallerGone;
      for (ssize_t i = 0; i < r; ++i) take(static_cast<uint8_t>(buf[i]));
    }
    if (p[1].revents & (POLLIN | POLLHUP)) {
      ssize_t r = ::recv(program_fd, buf, sizeof buf, MSG_DONTWAIT);
      for (ssize_t i = 0; i < r; ++i) {
        to_door_ += buf[i];
        if (buf[i] == kCallerIac) to_door_ += kCallerIac;
      }
    }
    send_some(door_, &to_door_);
    send_some(program_fd, &to_program_);
    return (p[2].revents & POLLIN) != 0 ? Pumped::kProgramEnded : Pumped::kGoingOn;
  }
  void finish(int program_fd, const std::string&) override {
    pump(program_fd, -1, 0);
    for (int i = 0; i < 500 && !to_door_.empty(); ++i) {
      struct pollfd p = {door_, POLLOUT, 0};
      ::poll(&p, 1, 10);
      send_some(door_, &to_door_);
    }
  }
  bool saw_ff() const { return saw_ff_; }

 private:
  void take(uint8_t b) {
    switch (state_) {
      case 0:
        if (b == 0xff) {
          state_ = 1;
        } else {
          to_program_ += static_cast<char>(b);
        }
        break;
      case 1:
        if (b == 0xff) {
          to_program_ += kCallerIac;
          saw_ff_ = true;
          state_ = 0;
        } else {
          state_ = b >= 0xfb ? 2 : b == 0xfa ? 3 : 0;
        }
        break;
      case 2:  // the option of a request
        state_ = 0;
        break;
      case 3:  // inside a subnegotiation
        if (b == 0xff) state_ = 4;
        break;
      case 4:
        state_ = b == 0xf0 ? 0 : 3;
        break;
    }
  }
  static void send_some(int fd, std::string* bytes) {
    if (bytes->empty()) return;
    ssize_t w = ::send(fd, bytes->data(), bytes->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w > 0) bytes->erase(0, static_cast<size_t>(w));
  }
  int door_;
  int state_ = 0;
  bool saw_ff_ = false;
  std::string to_door_, to_program_;
};

}  // namespace tests
