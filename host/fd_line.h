// The Line over real descriptors: a terminal device, a pty, a socket or a
// pipe pair. Used by open_line_spec; tests build it directly.
#pragma once
#include <termios.h>

#include <atomic>

#include "host/line.h"
#include "host/unique_fd.h"

namespace host {

class FdLine : public Line {
 public:
  // in/out are the descriptors (the same for a device or a socket). When
  // owned they are closed with the line. Non-blocking mode and a terminal's
  // raw mode are set here and undone by restore() (for a child program);
  // the next read, write or wait sets them again.
  FdLine(int in, int out, bool owned);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  int read(uint8_t* buf, int n) override;
  int write(const uint8_t* buf, int n) override;
  bool wait_readable(int timeout_ms) override;
  bool carrier() override;
  bool cts() override;
  void set_dtr(bool on) override;
  void set_rts(bool on) override;
  int input_fd() const override { return in_; }
  int output_fd() const override { return out_; }
  void restore() override;

  bool has_modem_lines() const override { return modem_; }
  bool is_terminal() const { return tty_saved_; }

 private:
  bool gone(int err);
  void arm();
  void close_connection();
  int in_, out_;
  bool owned_;
  bool socket_ = false;      // input is a socket
  bool out_socket_ = false;  // output is a socket
  bool modem_ = false;
  // Set from whichever thread sees the hang-up first.
  std::atomic<bool> hung_up_{false};
  bool restored_ = false;
  bool tty_saved_ = false;
  struct termios saved_tio_ = {};
  int saved_in_flags_ = -1;
  int saved_out_flags_ = -1;
};

// True when both descriptors are open on the same file, device or socket.
bool same_file(int a, int b);

// A descriptor one thread makes readable to end another thread's
// wait_line_io early.
class WakeFd {
 public:
  WakeFd();
  bool valid() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }
  void signal();
  // Takes back every signal given so far.
  void drain();

 private:
  UniqueFd fd_;
};

// Sleeps until in_fd has input (or is hung up), out_fd takes output (when
// not -1), wake_fd is signalled, or timeout_ms went by.
void wait_line_io(int in_fd, int out_fd, int wake_fd, int timeout_ms);

}  // namespace host
