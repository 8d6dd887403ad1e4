#include "host/dir_lock.h"

#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "host/path.h"

namespace host {
namespace {

// The lock file still has its name: a run that lets go of a directory, or
// removes an abandoned one, unlinks it while holding the lock.
bool still_linked(const File& file, const std::string& path) {
  struct stat held;
  struct stat named;
  if (::fstat(file.fd(), &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

bool DirLock::acquire(std::string_view dir) {
  release();
  const std::string path = join_path(resolve_or_missing(dir), kDirLockName);
  // A run letting go unlinks its lock file first: a lock taken on that file
  // in between is worth nothing, and a fresh file is made in its place.
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!file_.open(path, OpenMode::kAppend, Share::kDenyAll)) {
      error_ = file_.error();
      return false;
    }
    if (still_linked(file_, file_.path())) {
      path_ = file_.path();
      error_ = 0;
      return true;
    }
    file_.close();
  }
  error_ = ENOENT;
  return false;
}

void DirLock::release() {
  file_.close();
  path_.clear();
}

Abandoned remove_abandoned_directory(std::string_view dir) {
  namespace fs = std::filesystem;
  const std::string path = resolve_or_missing(dir);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Abandoned::kFailed;
  DirLock lock;
  if (!lock.acquire(path)) return lock.error() == EWOULDBLOCK ? Abandoned::kInUse : Abandoned::kFailed;
  std::error_code ec;
  bool whole = true;
  for (const fs::directory_entry& e : fs::directory_iterator(path, ec)) {
    if (e.path().filename() == kDirLockName) continue;
    std::error_code each;
    fs::remove_all(e.path(), each);  // does not follow symbolic links
    if (each) whole = false;
  }
  if (ec || !whole) return Abandoned::kFailed;
  // The lock file goes last, while still held, then the directory.
  fs::remove(lock.path(), ec);
  lock.release();
  return !ec && fs::remove(path, ec) && !ec ? Abandoned::kRemoved : Abandoned::kFailed;
}

}  // namespace host
