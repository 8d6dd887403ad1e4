// The door's own configuration: PELORIN.CNF as start-up read it.
#pragma once
#include <string>

#include "host/status.h"
#include "records/config.h"

namespace doorio {
struct DoorSession;
}  // namespace doorio

namespace services {

records::DoorConfig& config();
// The door's own configuration's setting and packing formats.
const char* setting(records::Setting s);
const char* packer_name(int format);
const char* packer_pack_command(int format);
const char* packer_unpack_command(int format);
bool forced_conference(int n);

// Reads the file at path into config(), stopping early once the session is
// ending (the call is over). When it cannot be opened, entry 28 is reported
// and the failure (the path, the system's reason, entry 28) returned.
[[nodiscard]] host::Status read_config(const std::string& path, const doorio::DoorSession& session);

}  // namespace services
