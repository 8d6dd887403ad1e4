#include "door/node_lock.h"

#include <cerrno>
#include <utility>

#include "host/file.h"

namespace door {

bool take_node_lock(const std::string& path, doorio::DropKind kind) {
  if (kind == doorio::DropKind::kPcboardNew || kind == doorio::DropKind::kPcboardOld) return true;
  // Held until exit: a run killed outright lets go of it with its process.
  static host::File held;
  if (held.is_open()) return true;
  host::File lock;
  if (lock.open(path, host::OpenMode::kRead, host::Share::kDenyAll)) {
    held = std::move(lock);
    return true;
  }
  return lock.error() != EWOULDBLOCK;
}

}  // namespace door
