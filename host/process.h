// Child programs: the archivers, the AFTER command, transfer protocols and
// the sysop's shell.
#pragma once
#include <string>
#include <vector>

namespace host {

// A caller's line whose bytes a program cannot take as they are (telnet):
// the program gets a socket pair of its own as its standard input and
// output, and the relay moves bytes between the pair and the caller while
// it runs.
class ChildRelay {
 public:
  enum class Pumped {
    kGoingOn,       // moved what was ready or waited out the time
    kProgramEnded,  // exit_fd is readable: the program has ended
    kCallerGone,
  };
  virtual ~ChildRelay() = default;
  // Moves what is ready either way, waiting up to timeout_ms (real time),
  // and watches exit_fd (the program's pidfd, -1 for none) among the line's
  // descriptors, so the wait ends when the program does.
  virtual Pumped pump(int program_fd, int exit_fd, int timeout_ms) = 0;
  // The program has ended: what it wrote goes to the caller, and unread
  // (the caller's bytes it did not take) goes back to the line.
  virtual void finish(int program_fd, const std::string& unread) = 0;
};

struct ChildStreams {
  int input_fd = -1;        // -1: /dev/null
  int output_fd = -1;       // -1: the sysop terminal, else standard error
  std::string working_dir;  // empty: the door's current directory
  // The program lives on the caller's line (a transfer protocol): when a
  // signal ends the call while it runs, it is asked to stop (SIGTERM).
  bool ends_with_call = false;
  ChildRelay* relay = nullptr;  // set: a socket pair in place of input_fd/output_fd
  // Above 0 (and without a relay): a program still running after this many
  // milliseconds of real time is killed, and *timed_out set when given.
  int time_limit_ms = 0;
  bool* timed_out = nullptr;
};
// The child's standard error is always the sysop terminal, else the door's
// standard error (never the caller's line, where it would corrupt a
// transfer). Its descriptors are blocking whatever the door uses; nothing
// else of the door's is inherited.

// Finds the program as the DOS spawn rules say: the name as given, then
// with ".com" and ".exe" when it has no extension; each PATH directory when
// it has no directory part (the current directory first, as DOS did);
// names matched without regard to case when the exact name is missing.
// Only executable regular files count. Empty when not found.
std::string find_program(const std::string& name);

// Expands arguments holding '*' or '?' (in their last element) with DOS
// matching ("*.*" matches every file), regular files only, sorted; names
// starting with a dot only for a pattern that does. The expanded names keep
// the directory part as written; relative patterns are looked up in
// working_dir when it is set. An argument that matches nothing stands.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& args, const std::string& working_dir);

// Runs argv (argv[0] is the program, found with find_program) and waits.
// The exit code (0-255; a program ended by a signal gives 128 + the signal
// number), or -1 with *err set to a system error number when it did not
// run (ENOENT when not found, else the error of fork or exec).
int run_child(const std::vector<std::string>& argv, const ChildStreams& streams, int* err);

}  // namespace host
