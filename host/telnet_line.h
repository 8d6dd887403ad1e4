// The telnet line: the caller's connection on descriptors (standard input
// and output, or an inherited socket) speaking telnet under the line
// driver, and the relay that carries a transfer program's bytes through the
// same rules while it runs.
#pragma once
#include <memory>
#include <string>

#include "host/fd_line.h"
#include "host/process.h"
#include "host/telnet.h"

namespace host {

// What one connection keeps across the door's openings of its line (the
// layer closes and reopens the line around every program): the options
// agreed, a command cut off by a read, bytes not yet sent, and input a
// transfer program left unread.
struct TelnetConnection {
  telnet::Codec codec;
  std::string pending_out;  // on-the-wire bytes (answers, encoded data) not yet sent
  std::string unread;       // data bytes given back by a relay, read before the connection
};

// The connection of these descriptors; the first time, made with the
// offer of options queued to be sent.
std::shared_ptr<TelnetConnection> telnet_connection(int in, int out);

class TelnetLine : public Line, public ChildRelay {
 public:
  TelnetLine(int in, int out);  // the descriptors stay open with the line
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  int read(uint8_t* buf, int n) override;
  // Accepts all n bytes once what was queued before has gone out; 0 while
  // the connection still holds earlier bytes.
  int write(const uint8_t* buf, int n) override;
  bool wait_readable(int timeout_ms) override;
  bool carrier() override { return raw_.carrier(); }
  bool cts() override { return raw_.cts(); }
  void set_dtr(bool on) override { raw_.set_dtr(on); }
  bool has_modem_lines() const override { return raw_.has_modem_lines(); }
  void set_rts(bool on) override { raw_.set_rts(on); }
  int input_fd() const override { return raw_.input_fd(); }
  bool output_buffered() const override { return !conn_->pending_out.empty(); }
  int output_fd() const override { return raw_.output_fd(); }
  // Sends what is queued (waiting a little for a slow caller), then gives
  // the descriptors back as they were found.
  void restore() override;
  ChildRelay* child_relay() override { return this; }
  std::string terminal_type() const override { return conn_->codec.terminal_type(); }
  bool terminal_type_pending() const override { return conn_->codec.terminal_type_pending(); }

  Pumped pump(int program_fd, int exit_fd, int timeout_ms) override;
  void finish(int program_fd, const std::string& unread) override;

  const telnet::Codec& codec() const { return conn_->codec; }

 private:
  // Sends what the connection can take now; false once it is gone.
  bool flush();
  // Sends everything, waiting while the caller makes progress; false when
  // the connection is gone or stalled for stall_ms.
  bool flush_all(int stall_ms);
  bool backed_up() const;

  FdLine raw_;
  std::shared_ptr<TelnetConnection> conn_;
  std::string to_program_;  // the caller's data bytes the program has not taken yet
};

}  // namespace host
