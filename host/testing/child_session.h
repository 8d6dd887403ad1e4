// Runs a program as a caller would meet it: its standard input and output
// on one end of a socket pair or on a pty slave, the test on the other end.
// The test types bytes, waits for text with a timeout and hangs up.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace host::testing {

struct ChildOptions {
  enum class LineKind { kSocketPair, kPty };
  enum class Stderr { kCapture, kLine, kInherit };
  std::vector<std::string> argv;  // argv[0] is the program path
  // Added to (or replacing in) the test's own environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::string working_dir;  // empty: the test's current directory
  LineKind line = LineKind::kSocketPair;
  Stderr err = Stderr::kCapture;
  // A pty starts in raw mode (no echo, no CR/LF translation) unless false.
  bool raw_pty = true;
  // The pty's window size; 0 leaves it unset (the terminal library then
  // takes the terminal type's own size).
  unsigned short pty_rows = 0;
  unsigned short pty_cols = 0;
  // When >= 0 the line is given to the program as this descriptor only
  // (for PELORIN_COMn=fd:N); its standard input is then /dev/null and its
  // standard output goes where its standard error goes.
  int line_as_fd = -1;
  // The program's controlling terminal is a pty of its own besides the
  // line (a door started from the sysop's terminal); the test reaches it
  // through sysop_fd(). The pty starts in its normal (cooked) mode.
  bool sysop_pty = false;
};

class ChildSession {
 public:
  ChildSession() = default;
  ~ChildSession();
  ChildSession(const ChildSession&) = delete;
  ChildSession& operator=(const ChildSession&) = delete;

  // Starts the program; false (with error() set) when it could not start.
  // An exec failure shows as exit code 127 and a message in stderr_output().
  bool start(const ChildOptions& options);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& error() const { return error_; }

  // Sends bytes to the program's input; false when the line is closed or
  // nothing could be written within timeout_ms.
  bool send(const std::string& bytes, int timeout_ms = 5000);
  // Reads until text appears in the output after the end of the previous
  // match (or the start), or timeout_ms pass, or the line closes. True when
  // it appeared; everything read is kept in output().
  bool read_until(const std::string& text, int timeout_ms);
  // Reads whatever arrives for ms milliseconds (or until the line closes).
  void read_for(int ms);
  // Reads until the program closes its end of the line; true when it did.
  bool read_to_eof(int timeout_ms);
  const std::string& output() const { return output_; }
  // Output after the last match of read_until.
  std::string unmatched_output() const { return output_.substr(match_end_); }
  const std::string& stderr_output() const { return stderr_; }
  // The caller hangs up: our end of the line is closed.
  void close_line();
  bool line_closed_by_child() const { return line_eof_; }
  // Waits for the program to end: its exit code, 128 + signal when a
  // signal ended it, or -1 when it did not end in time (it is then killed).
  int wait_exit(int timeout_ms);
  // The line's descriptor on the test's side (-1 once closed).
  int line_fd() const { return line_fd_; }
  // The master side of the sysop pty (-1 without one).
  int sysop_fd() const { return sysop_fd_; }

 private:
  // Waits up to ms for line or stderr data and takes it in; false when
  // nothing is left open to read.
  bool pump(int ms);
  void kill_and_reap();

  pid_t pid_ = -1;
  int line_fd_ = -1;
  int err_fd_ = -1;
  int sysop_fd_ = -1;
  bool line_eof_ = false;
  int exit_code_ = -1;
  size_t match_end_ = 0;
  std::string output_;
  std::string stderr_;
  std::string error_;
};

struct RunResult {
  int exit_code = -1;  // as ChildSession::wait_exit
  std::string out;
  std::string err;
};

// Runs a program to completion with input (from a pipe) and returns its exit
// code and what it wrote; a program still running after timeout_ms is killed.
RunResult run_program_capture(const std::vector<std::string>& argv, const std::string& input = {},
                              const std::vector<std::pair<std::string, std::string>>& env = {},
                              const std::string& working_dir = {}, int timeout_ms = 30000);

}  // namespace host::testing
