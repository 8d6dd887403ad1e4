// The caller's line: a terminal device, the door's standard input and
// output, or an inherited descriptor. Bytes pass as they are, except on a
// telnet line, which speaks the protocol underneath.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class ChildRelay;

class Line {
 public:
  virtual ~Line() = default;
  // Reads what is available without waiting: bytes read, 0 for none,
  // -1 once the line is gone (hang-up or end of file).
  virtual int read(uint8_t* buf, int n) = 0;
  // Writes without blocking for long: bytes accepted (possibly 0), -1 when gone.
  virtual int write(const uint8_t* buf, int n) = 0;
  // Waits up to timeout_ms for input to become readable; true when it may be.
  virtual bool wait_readable(int timeout_ms) = 0;
  // DCD where the device reports modem lines; else present until hang-up/EOF.
  virtual bool carrier() = 0;
  // CTS likewise, else always present.
  virtual bool cts() = 0;
  // DTR drop (TIOCMBIC) and raise (TIOCMBIS) on a device; a drop closes
  // the line at once otherwise.
  virtual void set_dtr(bool on) = 0;
  // False for a line without modem lines (a socket, a pipe, a pty): there
  // is no modem to wait for when it is hung up.
  virtual bool has_modem_lines() const { return true; }
  virtual void set_rts(bool on) = 0;
  // The descriptors a child program (a transfer protocol) gets as its
  // standard input and output.
  virtual int input_fd() const = 0;
  virtual int output_fd() const = 0;
  // Puts the descriptors back as they were found (a terminal's mode,
  // blocking I/O) before a child program gets them; the next read, write or
  // wait takes the line over again.
  virtual void restore() = 0;
  // Set when a transfer program cannot get input_fd/output_fd as they are
  // and the line relays for it instead (telnet).
  virtual ChildRelay* child_relay() { return nullptr; }
  // True while bytes the line took are still on their way out (a telnet
  // line's encoded output); the next read or write sends more of them.
  virtual bool output_buffered() const { return false; }
  // The terminal type the caller's program reported (telnet TERMINAL-TYPE),
  // empty when the line has none to report.
  virtual std::string terminal_type() const { return {}; }
  // True while the line has asked for the terminal type and no answer came.
  virtual bool terminal_type_pending() const { return false; }
};

// A line that passes every call to the line under it: the base of lines
// that change only some of what goes through (a conversion, a loan).
class ForwardingLine : public Line {
 public:
  explicit ForwardingLine(Line* line) : line_(line) {}
  int read(uint8_t* buf, int n) override { return line_->read(buf, n); }
  int write(const uint8_t* buf, int n) override { return line_->write(buf, n); }
  bool wait_readable(int timeout_ms) override { return line_->wait_readable(timeout_ms); }
  bool carrier() override { return line_->carrier(); }
  bool cts() override { return line_->cts(); }
  void set_dtr(bool on) override { line_->set_dtr(on); }
  bool has_modem_lines() const override { return line_->has_modem_lines(); }
  void set_rts(bool on) override { line_->set_rts(on); }
  int input_fd() const override { return line_->input_fd(); }
  int output_fd() const override { return line_->output_fd(); }
  void restore() override { line_->restore(); }
  ChildRelay* child_relay() override { return line_->child_relay(); }
  bool output_buffered() const override { return line_->output_buffered(); }
  std::string terminal_type() const override { return line_->terminal_type(); }
  bool terminal_type_pending() const override { return line_->terminal_type_pending(); }

 protected:
  Line* line_;
};

// Opens the line of COMn (n >= 1) as PELORIN_COMn says: a device path
// (default /dev/ttyS<n-1>), "stdio", "fd:N", or "telnet" / "telnet:fd:N"
// (the same speaking telnet). nullptr with *error set
// when it cannot be opened.
std::unique_ptr<Line> open_com_line(int n, std::string* error);
// The setting open_com_line uses for COMn.
std::string com_line_setting(int n);
// The same for an explicit setting ("stdio", "fd:3", "telnet", "/dev/pts/4").
std::unique_ptr<Line> open_line_spec(const std::string& setting, std::string* error);

}  // namespace host
