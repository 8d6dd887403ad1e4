// Child programs: the archivers, the AFTER command, transfer protocols and
// the sysop's shell.
#pragma once
#include <string>
#include <vector>

namespace host {

struct ChildStreams {
  int input_fd = -1;   // -1: /dev/null
  int output_fd = -1;  // -1: the sysop terminal, else standard error
  std::string working_dir;  // empty: the door's current directory
};

// Finds the program as the DOS spawn rules say: the name as given, then
// with ".com" and ".exe" when it has no extension; each PATH directory when
// it has no directory part; names matched without regard to case when the
// exact name is missing. Empty when not found.
std::string find_program(const std::string& name);

// Expands arguments holding '*' or '?' with DOS matching ("*.*" matches
// every file), sorted; an argument that matches nothing stands as it is.
// Relative patterns are taken from streams.working_dir when set.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& args,
                                          const std::string& working_dir);

// Runs argv (argv[0] is the program) and waits. The exit code (0-255), or
// -1 with *err set to a system error number when it did not run.
int run_child(const std::vector<std::string>& argv, const ChildStreams& streams, int* err);

}  // namespace host
