// External programs (archivers, the AFTER command, transfer protocols) and
// the file copy used throughout the door.
#pragma once
#include <cerrno>
#include <string>
#include <vector>

#include "host/file_copy.h"
#include "host/process.h"
#include "host/screen.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"

namespace doorio {
struct DoorSession;
}  // namespace doorio

namespace services {

enum class ProgramKind {
  kOther,     // archivers, AFTER: /dev/null in, sysop terminal out, HomeDir as cwd
  kProtocol,  // transfer protocols: the caller's line as stdin/stdout, WorkDir as cwd
};

// Splits a command line at blanks into words (runs of blanks count as one
// separator). At most max_words words are kept; 0 means no limit.
std::vector<std::string> split_command(const std::string& command_line, size_t max_words = 0);

// What running a child program takes from the call: whom it runs for, and
// where.
struct ProgramCall {
  std::string user_name;  // the caller the sysop's screen names
  int port = 0;           // the caller's COM port (0 local), the line a protocol program is given
  std::string work_dir;   // a protocol's working directory, ending in "/"
  std::string drop_path;  // the drop file the door is reopened from afterwards
};
// session's caller and line, run's WorkDir and drop file.
ProgramCall program_call(const doorio::DoorSession& session, const records::RunState& run);

// Runs argv (argv[0] is the program, looked up by the DOS spawn rules) with
// the door session closed around it, and charges the minutes spent outside.
// config's SWAP says which words the sysop's console shows around it.
// The program's exit code (0-255), or -1 when it did not run.
int run_program(const records::DoorConfig& config, const ProgramCall& call, const std::vector<std::string>& argv,
                ProgramKind kind = ProgramKind::kOther);
// split_command + run_program.
int run_command(const records::DoorConfig& config, const ProgramCall& call, const std::string& command_line,
                ProgramKind kind = ProgramKind::kOther);

// The minutes charged for seconds spent in a child program: minus the whole
// minutes, truncated (90 s gives -1, 59 s gives 0).
int charged_minutes(long elapsed_seconds);

// Copies source to target. overwrite false: an existing target makes the
// copy fail. shared (multi-node): other nodes may have the files open; both
// modes open and fail alike here. A failure names the file that failed, the
// source or the target (the path as given), and the system's reason (EEXIST
// for a target that was there, EINVAL for a copy onto itself).
// The copy is written under a temporary name beside the target and renamed
// into place when complete, so the target is whole or absent: a copy cut
// short (a full disk) leaves nothing behind and an existing target as it was.
host::Status copy_file(const std::string& source, const std::string& target, bool overwrite, bool shared,
                       host::Access access = host::Access::kDefault);
// A failed copy_file (or store_file) of source that found no source to read.
inline bool source_missing(const host::Status& copied, const std::string& source) {
  return copied.error() == ENOENT && copied.path() == source;
}

// copy_file for a finished packet, which nothing writes into again: a hard
// link in place of the copy where the two directories share a file system
// and the link has the mode the copy would get (a link shares the source's);
// a copy otherwise. The target is whole or absent either way.
host::Status store_file(const std::string& source, const std::string& target, bool overwrite, bool shared,
                        host::Access access = host::Access::kDefault);

// The caller window of the sysop's screen, kept from construction while
// child programs run: restore() takes back what the door wrote there
// meanwhile (its shell lines, the line ends of closing and reopening the
// session), so the sysop sees the caller's screen again. The status rows
// are left as the reopened session drew them.
class KeptCallerWindow {
 public:
  explicit KeptCallerWindow(host::Screen& screen);
  void restore() const;

 private:
  host::Screen* screen_;
  std::vector<host::Cell> cells_;
};

// Local console only, colour 7: "\xfe Shell: " + command + "\r\n".
void show_shell_banner(const std::string& command);

}  // namespace services
