// One call as start-up holds it: the parts of the call's state that the
// steps are handed as arguments instead of reaching for them.
#pragma once

#include "doorio/doorio.h"
#include "session/config.h"
#include "session/session_state.h"
#include "session/user_settings.h"
#include "spitfire/conference_table.h"
#include "transfer/transfer.h"

namespace door {

struct Call {
  doorio::DoorSession& session;            // the drop file's caller and line
  const session::DoorConfig& config;       // the configuration file
  session::RunState& run;                  // HomeDir, WorkDir and the run's flags
  session::UserSettings& settings;         // the caller's USERS.PEL record
  spitfire::ConferenceTable& conferences;  // the board's conferences, the caller's pointers
  transfer::ProtocolState& protocol;       // the caller's protocol
};

}  // namespace door
