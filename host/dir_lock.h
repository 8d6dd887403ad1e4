// A directory in use by a live run: an exclusive flock on a lock file inside
// it, held for as long as the run has it. A run that finds the lock free
// knows the directory was left behind by one that died.
#pragma once
#include <string>
#include <string_view>

#include "host/file.h"

namespace host {

// The lock file's name inside a locked directory. Hidden, so that the
// work-file patterns ("*.*") never take it.
inline constexpr char kDirLockName[] = ".PELORIN.LCK";

class DirLock {
 public:
  // Takes the lock without waiting. False when another run holds it, the
  // directory is gone or the lock file cannot be made (error() tells).
  bool acquire(std::string_view dir);
  void release();
  bool held() const { return file_.is_open(); }
  int error() const { return error_; }
  // The lock file's path while held.
  const std::string& path() const { return path_; }

 private:
  File file_;
  std::string path_;
  int error_ = 0;
};

enum class Abandoned {
  kRemoved,  // the lock was free: the directory and all in it are gone
  kInUse,    // a live run holds it
  kFailed,   // not a plain directory, or it could not be removed whole
};

// Removes dir with everything in it when no live run holds its lock.
// Symbolic links inside are removed, never followed.
Abandoned remove_abandoned_directory(std::string_view dir);

}  // namespace host
