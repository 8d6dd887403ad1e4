// Session-wide state owned by start-up: the home and work directories, the
// product tag and the run's flags.
#pragma once
#include <string>
#include <vector>

namespace session {

struct RunState {
  std::string home_dir;   // current directory at start, ending in "/"
  std::string work_dir;   // the per-call packet directory, ending in "/"
  // Entries of a configured WORKDIR that were there before the run (the
  // sysop's folders and hidden files); clear_work_dir leaves them.
  std::vector<std::string> work_dir_kept;
  std::string drop_path;  // kept for re-opening the door after a child program
  bool multi_node = false;
  bool event_mode = false;
  bool door_opened = false;
  bool door_closed = false;
  bool farewell_shown = false;
  bool new_user_screen_shown = false;
  bool quit_requested = false;
  bool expert_mode = false;
};

RunState& run_state();

// Sets home_dir to the current directory, ending in "/". When that cannot
// be had, "./" (relative paths still reach it) and false.
bool set_home_dir();

// "Pelorin v1.14\xE13"
extern const char kVersionText[];
// "Pelorin " (eight characters)
extern const char kProductTag[];

// HomeDir + name, WorkDir + name.
std::string home_file(const std::string& name);
std::string work_file(const std::string& name);

// Empties WorkDir: every file, hidden or not, and every folder with all in
// it (an unpacker writes what a packet holds, also hidden names and
// folders), but for the run's lock file and the entries in work_dir_kept.
void clear_work_dir();

}  // namespace session
