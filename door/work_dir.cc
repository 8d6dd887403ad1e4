#include "door/work_dir.h"

#include <cctype>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "host/dir_lock.h"
#include "host/file_copy.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"
#include "services/report.h"

namespace door {
namespace {

// Highest TMPn.$$$ number tried before giving up.
constexpr int kMaxTempNumber = 32767;

// Deletes what a dead run left in a configured WORKDIR: the work files and
// the temporaries of unfinished copies. Directories and hidden files of the
// sysop's stay, and are kept from clear_work_dir for the run.
void empty_configured_dir(const std::string& dir, std::vector<std::string>& kept) {
  kept.clear();
  for (const host::DirEntry& e : host::list_directory(dir)) {
    if (e.name.empty() || e.name == host::kDirLockName) continue;
    if (e.regular && (e.name[0] != '.' || host::is_temporary_name(e.name))) {
      host::remove_file(host::join_path(dir, e.name));
    } else {
      kept.push_back(e.name);
    }
  }
}

std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

host::Status set_up_configured_dir(const std::string& value, records::RunState& run, host::DirLock& lock) {
  auto resolved = host::resolve_path(value);
  // A drive without a mapping: the path is missing.
  if (!resolved || resolved->empty()) return host::Status::failed(ENOENT, value);
  std::string dir = without_trailing_separators(*resolved);
  // A relative WORKDIR is below HomeDir; keep it absolute, since transfer
  // programs run inside WorkDir and get file names in it.
  if (dir[0] != '/') dir = run.home_dir + dir;
  if (!host::is_directory(dir) && !host::make_directory(dir)) return host::Status::from_errno(value);
  // Another live run in the same directory would mix two callers' packets;
  // emptying it would destroy the other's.
  if (!lock.acquire(dir)) return host::Status::failed(lock.error(), value);
  empty_configured_dir(dir, run.work_dir_kept);
  run.work_dir = dir == "/" ? dir : dir + "/";
  return {};
}

// TMPn.$$$ as this door names them.
bool is_temp_dir_name(const std::string& name) {
  constexpr size_t kPrefix = 3, kSuffix = 4;
  if (name.size() <= kPrefix + kSuffix || name.compare(0, kPrefix, "TMP") != 0) return false;
  if (name.compare(name.size() - kSuffix, kSuffix, ".$$$") != 0) return false;
  for (size_t i = kPrefix; i < name.size() - kSuffix; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The TMPn.$$$ folders of runs that died without cleaning up; those of live
// nodes hold their lock and stay.
void remove_abandoned_temp_dirs(const std::string& home) {
  for (const host::DirEntry& e : host::list_directory(home)) {
    if (e.directory && is_temp_dir_name(e.name)) host::remove_abandoned_directory(home + e.name);
  }
}

host::Status set_up_temp_dir(records::RunState& run, host::DirLock& lock) {
  for (int n = 1; n <= kMaxTempNumber; ++n) {
    std::string name = temp_dir_name(n);
    std::string path = run.home_dir + name;
    if (host::file_exists(path)) continue;
    if (!host::make_directory(path)) {
      host::Status made = host::Status::from_errno();
      if (made.error() == EEXIST) continue;  // another node took the name first
      return made;
    }
    // A node starting at this moment may have taken the fresh directory for
    // an abandoned one and removed it: take the next name then.
    if (!lock.acquire(path)) {
      int err = lock.error();
      if (err == ENOENT || err == EWOULDBLOCK) continue;
      host::remove_directory(path);
      return host::Status::failed(err);
    }
    run.work_dir = path + "/";
    doorio::door_print_local(("Using temp dir " + run.work_dir + "\n").c_str());
    return {};
  }
  return host::Status::from_errno();
}

}  // namespace

std::string temp_dir_name(int n) { return "TMP" + std::to_string(n) + ".$$$"; }

host::Status set_up_work_dir(const records::DoorConfig& config, records::RunState& run, host::DirLock& lock) {
  // Also when WORKDIR is set now: the folders may be from runs before it was.
  const std::string& home = run.home_dir;
  remove_abandoned_temp_dirs(home);
  // The hidden temporaries of copies killed before their rename, where the
  // door copies packets to: a whole packet of disk each.
  host::remove_dead_temporaries(home);
  const char* local = records::setting(config, records::kLocalDir);
  if (local[0]) host::remove_dead_temporaries(local);
  const char* configured = records::setting(config, records::kWorkDir);
  if (configured[0]) return set_up_configured_dir(configured, run, lock);
  return set_up_temp_dir(run, lock);
}

bool remove_temp_work_dir(const records::DoorConfig& config, const records::RunState& run, host::DirLock& lock) {
  // The lock file goes while still held, so that no starting node sees the
  // directory unlocked with files in it; a configured WORKDIR is left empty.
  if (lock.held()) host::remove_file(lock.path());
  lock.release();
  if (records::setting(config, records::kWorkDir)[0]) return true;
  const std::string& dir = run.work_dir;
  if (dir.empty()) return true;
  return host::remove_directory(without_trailing_separators(dir));
}

}  // namespace door
