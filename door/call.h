// One call as start-up holds it: the parts of the call's state that the
// steps are handed as arguments instead of reaching for them.
#pragma once

#include "doorio/doorio.h"
#include "host/screen.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"
#include "transfer/transfer.h"

namespace door {

struct Call {
  doorio::DoorSession& session;            // the drop file's caller and line
  const records::DoorConfig& config;       // the configuration file
  records::RunState& run;                  // HomeDir, WorkDir and the run's flags
  records::UserSettings& settings;         // the caller's USERS.PEL record
  records::UserState& user;                // where that record is, and the caller's networks
  spitfire::ConferenceTable& conferences;  // the board's conferences, the caller's pointers
  transfer::ProtocolState& protocol;       // the caller's protocol
  host::Screen& screen;                    // the sysop's
};

}  // namespace door
