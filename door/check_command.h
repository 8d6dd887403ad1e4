// The sysop's own command lines of pelorin, beside the BBS's one:
//   pelorin --check [DOOR.SYS] [NODE.CNF]   judge the setup
//   pelorin --version                       the version text
//   pelorin --help                          the command lines and where the manual is
#pragma once

namespace door {

// Whether the arguments (after the program name) are one of these.
bool is_sysop_command(int count, const char* const* args);
// Runs it, printing on standard output; the exit code.
int run_sysop_command(int count, const char* const* args);

}  // namespace door
