/*
 * Uses a deny-all open of the drop file as the node's lock; a failed open means busy only when its
 * error is EWOULDBLOCK.
 */
#include "door/node_lock.h"

#include <cerrno>
#include <utility>

#include "host/file.h"

namespace door {

bool take_node_lock(const std::string& path, doorio::DropKind kind, host::File& held) {
  if (kind == doorio::DropKind::kPcboardNew || kind == doorio::DropKind::kPcboardOld) return true;
  if (held.is_open()) return true;
  host::File lock;
  if (lock.open(path, host::OpenMode::kRead, host::Share::kDenyAll)) {
    held = std::move(lock);
    return true;
  }
  return lock.error() != EWOULDBLOCK;
}

}  // namespace door
