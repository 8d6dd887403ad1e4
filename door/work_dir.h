// The per-call packet directory: WORKDIR from the configuration, or a fresh
// TMPn.$$$ below HomeDir that lives only for this run.
#pragma once
#include <string>

#include "host/dir_lock.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"

namespace door {

// Removes the TMPn.$$$ folders of dead runs from run's HomeDir, and the
// temporaries of dead runs' copies from HomeDir and LOCALDIR, then sets
// run's WorkDir (ending in "/") and locks it into lock, which the run holds
// until it ends and which tells a node starting later that this WorkDir is
// alive. WORKDIR set: that directory, created when missing, emptied of a
// dead run's files and kept afterwards; false when a live run holds it.
// Unset: a new TMPn.$$$ below HomeDir, announced on the local console. When
// neither can be had, the failure: the system's reason, and WORKDIR as
// configured when it was set.
[[nodiscard]] host::Status set_up_work_dir(const records::DoorConfig& config, records::RunState& run,
                                           host::DirLock& lock);

// The temporary directory's name for counter n: "TMP<n>.$$$".
std::string temp_dir_name(int n);

// Lets go of the work directory's lock and removes run's temporary
// directory after its files were deleted; true when WORKDIR is configured
// (nothing to remove) or removing worked.
bool remove_temp_work_dir(const records::DoorConfig& config, const records::RunState& run, host::DirLock& lock);

}  // namespace door
