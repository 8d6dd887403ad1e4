// The caller's record in USERS.PEL, found or added at the start of the run
// and stored at its end. A file that cannot be read or written ends the run.
#pragma once

#include "doorio/doorio.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"

namespace door {

// Finds the caller's record by the session's name in run's HomeDir into u
// (adding one with the new caller's defaults, config's FORCED and DEFAULT
// conferences selected, and showing NEWUSER, when there is none), and where
// it is and the caller's networks into s; the record number. A new caller's
// FORCED and DEFAULT conferences get their pointers in conferences, at most
// ten messages before the newest.
int load_user(const doorio::DoorSession& session, const records::DoorConfig& config, records::RunState& run,
              records::UserSettings& u, records::UserState& s, spitfire::ConferenceTable& conferences);
// Stores u where load_user found it in run's HomeDir (or, when the file
// went away, found by name or added again, s then saying where).
void save_user(const records::RunState& run, const records::UserSettings& u, records::UserState& s);

}  // namespace door
