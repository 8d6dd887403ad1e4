/*
 * Sets the run's home directory, builds file paths under it and the work directory, and empties
 * the work directory. Paths are plain concatenation, so both directory strings must already end in
 * a separator.
 */
#include "services/run_dirs.h"

#include <algorithm>

#include "host/dir_lock.h"
#include "host/fs.h"
#include "host/path.h"

namespace services {

bool set_home_dir(records::RunState& run) {
  const std::string cwd = host::current_directory();
  if (cwd.empty()) {
    run.home_dir = "./";
    return false;
  }
  // At the root the directory already ends in its separator.
  run.home_dir = cwd.back() == '/' ? cwd : cwd + "/";
  return true;
}

std::string home_file(const records::RunState& run, const std::string& name) { return run.home_dir + name; }
std::string work_file(const records::RunState& run, const std::string& name) { return run.work_dir + name; }

void clear_work_dir(const records::RunState& run) {
  const std::string& dir = run.work_dir;
  // With no work_dir set, nothing may be listed or removed.
  if (dir.empty()) return;
  for (const host::DirEntry& e : host::list_directory(dir)) {
    if (e.name.empty() || e.name == host::kDirLockName) continue;
    // Only top-level names are compared, so a kept folder stays with its contents.
    if (std::find(run.work_dir_kept.begin(), run.work_dir_kept.end(), e.name) != run.work_dir_kept.end()) continue;
    host::remove_tree(host::join_path(dir, e.name));
  }
}

}  // namespace services
