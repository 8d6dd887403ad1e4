// The records of one call, owned by start-up for the length of the run:
// what the steps are handed (door::Call refers to them) instead of reaching
// for singletons.
#pragma once

#include "records/config.h"

namespace door {

struct CallState {
  records::DoorConfig config;  // PELORIN.CNF, read once at start-up
};

}  // namespace door
