// The run's own record, owned by start-up: the home and work directories,
// the product tag and the run's flags.
#pragma once
#include <string>
#include <vector>

namespace records {

struct RunState {
  std::string home_dir;  // current directory at start, ending in "/"
  std::string work_dir;  // the per-call packet directory, ending in "/"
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

// "Pelorin v1.14\xE13"
extern const char kVersionText[];
// "Pelorin " (eight characters)
extern const char kProductTag[];

}  // namespace records
