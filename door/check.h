// pelorin --check: everything start-up reads and the run writes, looked at
// without talking to a caller; the configured archivers are tried for real
// on two small files in a scratch directory, removed afterwards. The
// findings are values; printing them is apart (format_finding).
#pragma once
#include <string>
#include <vector>

namespace door {

enum class Verdict {
  kOk,
  kNote,     // worth knowing, but the door works as it is
  kProblem,  // the door will fail, or do less than the sysop meant
};

struct Finding {
  Verdict verdict = Verdict::kOk;
  std::string subject;    // what was checked: "PELORIN.CNF", "LOCALDIR", "conference 3"
  std::string door_path;  // the path as the door names it (DOS or native)
  std::string disk_path;  // where it lies on this machine; empty when it does not resolve
  std::string detail;
};

struct CheckRequest {
  std::string drop_path;                    // empty: no drop file named
  std::string config_path = "PELORIN.CNF";  // in the current directory unless named
};

// The arguments after --check: [DOOR.SYS] [NODE.CNF], either one alone
// (a name containing ".CNF" is the configuration file).
CheckRequest parse_check_arguments(int count, const char* const* args);

// Runs every check from the current directory (the door's HomeDir). Reads
// the configuration and fills the door's text table, log and drop-file
// session as start-up would, so it is meant for a process that does nothing
// else afterwards.
std::vector<Finding> check_setup(const CheckRequest& request);

// One line (without its line end): verdict, subject, both paths, detail.
std::string format_finding(const Finding& f);
// 1 when any finding is a problem, else 0.
int check_exit_code(const std::vector<Finding>& findings);

}  // namespace door
