/*
 * Captures errno, so from_errno must run before another call changes it, and formats failures as
 * displayable text.
 */
#include "host/status.h"

#include <cerrno>

#include "host/fs.h"

namespace host {

Status Status::from_errno(std::string path, int entry) { return Status(errno, std::move(path), entry); }

std::string Status::message() const {
  if (ok()) return {};
  std::string text = path_.empty() ? "" : path_ + ": ";
  return text + error_text(error_);
}

}  // namespace host
