// The caller's record in USERS.PEL, found or added at the start of the run
// and stored at its end. A file that cannot be read or written ends the run.
#pragma once

#include "doorio/doorio.h"
#include "records/config.h"

namespace door {

// Finds the caller's record by the session's name (adding one with the new
// caller's defaults, config's FORCED and DEFAULT conferences selected, and
// showing NEWUSER, when there is none); the record number.
int load_user(const doorio::DoorSession& session, const records::DoorConfig& config);
// Stores the caller's record where load_user found it (or, when the file
// went away, found by name or added again).
void save_user();
// The new caller's defaults without a record in the file.
void new_user_defaults(const doorio::DoorSession& session, const records::DoorConfig& config);

}  // namespace door
