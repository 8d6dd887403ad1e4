// The optional port specifications of door_open: PORT:base:irq picks the
// standard COM port with that base; PORT:F:n asks for a FOSSIL driver,
// which no host answers.
#pragma once

namespace doorio {

// 0 with *port set (unchanged when neither names a port), 7 for a
// malformed one, 8 for a FOSSIL request. The second is examined first.
int choose_port_spec(const char* spec1, const char* spec2, int* port);

}  // namespace doorio
