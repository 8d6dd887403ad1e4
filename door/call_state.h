// What one run of the door owns for its call: the records the steps are
// handed (door::Call refers to them) instead of reaching for singletons, and
// the locks that mark the node and the work directory in use. A local of
// run_door; the kernel lets go of the locks of a killed run.
#pragma once

#include "host/dir_lock.h"
#include "host/file.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"

namespace door {

struct CallState {
  records::DoorConfig config;             // PELORIN.CNF, read once at start-up
  records::RunState run;                  // HomeDir, WorkDir and the run's flags
  records::UserSettings settings;         // the caller's USERS.PEL record
  records::UserState user;                // where that record is, and the caller's networks
  spitfire::ConferenceTable conferences;  // the board's conferences, the caller's pointers
  host::File node_lock;                   // the drop file, held deny-all: this node is busy
  host::DirLock work_dir_lock;            // WorkDir is in use by this run
};

}  // namespace door
