#include "door/work_dir.h"

#include <cerrno>
#include <optional>

#include "door/config.h"
#include "door/report.h"
#include "door/session_state.h"
#include "doorio/doorio.h"
#include "host/fs.h"
#include "host/path.h"

namespace door {
namespace {

// Highest TMPn.$$$ number tried before giving up.
constexpr int kMaxTempNumber = 32767;

std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

bool set_up_configured_dir(const std::string& value) {
  auto resolved = host::resolve_path(value);
  if (!resolved || resolved->empty()) {
    set_last_error(ENOENT);  // a drive without a mapping: the path is missing
    return false;
  }
  std::string dir = without_trailing_separators(*resolved);
  // A relative WORKDIR is below HomeDir; keep it absolute, since transfer
  // programs run inside WorkDir and get file names in it.
  if (dir[0] != '/') dir = run_state().home_dir + dir;
  if (!host::is_directory(dir) && !host::make_directory(dir)) return false;
  run_state().work_dir = dir == "/" ? dir : dir + "/";
  return true;
}

bool set_up_temp_dir() {
  auto& run = run_state();
  for (int n = 1; n <= kMaxTempNumber; ++n) {
    std::string name = temp_dir_name(n);
    std::string path = run.home_dir + name;
    if (host::file_exists(path)) continue;
    if (!host::make_directory(path)) return false;
    run.work_dir = path + "/";
    doorio::door_print_local(("Using temp dir " + run.work_dir + "\n").c_str());
    return true;
  }
  return false;
}

}  // namespace

std::string temp_dir_name(int n) { return "TMP" + std::to_string(n) + ".$$$"; }

bool set_up_work_dir() {
  const char* configured = setting(kWorkDir);
  if (configured[0]) return set_up_configured_dir(configured);
  return set_up_temp_dir();
}

bool remove_temp_work_dir() {
  if (setting(kWorkDir)[0]) return true;
  const std::string& dir = run_state().work_dir;
  if (dir.empty()) return true;
  return host::remove_directory(without_trailing_separators(dir));
}

}  // namespace door
