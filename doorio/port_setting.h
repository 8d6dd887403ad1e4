// The optional port specifications of door_open: PORT:base:irq picks the
// standard COM port with that base; PORT:F:n asks for a FOSSIL driver,
// which no host answers.
#pragma once

#include "doorio/doorio.h"

namespace doorio {

// kOpened with *port set (unchanged when neither names a port),
// kBadPortSpec for a malformed one, kNoFossil for a FOSSIL request. The
// second is examined first.
OpenResult choose_port_spec(const char* spec1, const char* spec2, int* port);

}  // namespace doorio
