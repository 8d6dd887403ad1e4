// The door's own configuration: PELORIN.CNF read into the record start-up
// holds for the call.
#pragma once
#include <string>

#include "host/status.h"
#include "records/config.h"

namespace doorio {
struct DoorSession;
}  // namespace doorio

namespace services {

// Reads the file at path into config, over the defaults, stopping early once
// the session is ending (the call is over). When it cannot be opened, entry
// 28 is reported and the failure (the path, the system's reason, entry 28)
// returned.
[[nodiscard]] host::Status read_config(const std::string& path, const doorio::DoorSession& session,
                                       records::DoorConfig& config);

}  // namespace services
