// The records of one call, owned by start-up for the length of the run:
// what the steps are handed (door::Call refers to them) instead of reaching
// for singletons.
#pragma once

#include "records/config.h"
#include "records/user_settings.h"

namespace door {

struct CallState {
  records::DoorConfig config;      // PELORIN.CNF, read once at start-up
  records::UserSettings settings;  // the caller's USERS.PEL record
  records::UserState user;         // where that record is, and the caller's networks
};

}  // namespace door
