// One call per node: a run holds its drop file locked from the moment the
// door opens until the run ends, so that a second door started on the
// same drop file (a second caller handed to a busy node, an event on a node
// in use) finds the node busy before it touches anything.
#pragma once
#include <string>

#include "doorio/doorio.h"
#include "host/file.h"

namespace door {

// Locks the drop file at path into held, which the run keeps until it ends;
// the lock goes with the process however it ends. False only when another
// live run holds it. A PCBOARD.SYS is already held deny-all by the open
// door, and a lock that cannot be had for another reason refuses nobody.
bool take_node_lock(const std::string& path, doorio::DropKind kind, host::File& held);

}  // namespace door
