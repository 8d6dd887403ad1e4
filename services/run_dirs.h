// The run's directories: where the door's files and the call's packets are.
#pragma once
#include <string>

#include "records/run_state.h"

namespace services {

// Sets run's home_dir to the current directory, ending in "/". When that
// cannot be had, "./" (relative paths still reach it) and false.
bool set_home_dir(records::RunState& run);

// HomeDir + name, WorkDir + name.
std::string home_file(const records::RunState& run, const std::string& name);
std::string work_file(const records::RunState& run, const std::string& name);

// Empties WorkDir: every file, hidden or not, and every folder with all in
// it (an unpacker writes what a packet holds, also hidden names and
// folders), but for the run's lock file and the entries in work_dir_kept.
void clear_work_dir(const records::RunState& run);

}  // namespace services
