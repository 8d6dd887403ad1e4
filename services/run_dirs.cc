#include "services/run_dirs.h"

#include <algorithm>

#include "host/dir_lock.h"
#include "host/fs.h"
#include "host/path.h"

namespace services {

records::RunState& run_state() {
  static records::RunState s;
  return s;
}

bool set_home_dir() {
  const std::string cwd = host::current_directory();
  if (cwd.empty()) {
    run_state().home_dir = "./";
    return false;
  }
  // At the root the directory already ends in its separator.
  run_state().home_dir = cwd.back() == '/' ? cwd : cwd + "/";
  return true;
}

std::string home_file(const std::string& name) { return run_state().home_dir + name; }
std::string work_file(const std::string& name) { return run_state().work_dir + name; }

void clear_work_dir() {
  const records::RunState& run = run_state();
  const std::string& dir = run.work_dir;
  if (dir.empty()) return;
  for (const host::DirEntry& e : host::list_directory(dir)) {
    if (e.name.empty() || e.name == host::kDirLockName) continue;
    if (std::find(run.work_dir_kept.begin(), run.work_dir_kept.end(), e.name) != run.work_dir_kept.end()) continue;
    host::remove_tree(host::join_path(dir, e.name));
  }
}

}  // namespace services
