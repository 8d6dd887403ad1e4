// The per-call packet directory: WORKDIR from the configuration, or a fresh
// TMPn.$$$ below HomeDir that lives only for this run.
#pragma once
#include <string>

namespace door {

// Sets WorkDir (ending in "/"). WORKDIR set: that directory, created when
// missing and kept afterwards. Unset: a new TMPn.$$$ below HomeDir,
// announced on the local console. False when neither can be had.
bool set_up_work_dir();

// The temporary directory's name for counter n: "TMP<n>.$$$".
std::string temp_dir_name(int n);

// Removes the temporary directory after its files were deleted; true when
// WORKDIR is configured (nothing to remove) or removing worked.
bool remove_temp_work_dir();

}  // namespace door
