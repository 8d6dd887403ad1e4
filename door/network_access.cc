// Network members: the conferences their networks may use, from the
// NETLIST.n files in HomeDir.
#include <cstring>
#include <string>

#include "door/call.h"
#include "door/command_line.h"
#include "door/startup.h"
#include "doorio/doorio.h"
#include "host/file.h"
#include "records/run_state.h"
#include "records/text_line.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "services/run_dirs.h"
#include "spitfire/conference_table.h"

namespace door {
namespace {

constexpr int kNetworks = 20;

}  // namespace

bool load_network_access(const Call& call) {
  records::RunState& run = call.run;
  auto& table = call.conferences;
  // The flags are cleared before the early return, so a caller who is no network member, or a run
  // that is quitting, is left with none from the lists.
  std::memset(table.net_flags, 0, sizeof table.net_flags);
  if (run.quit_requested || !call.user.network_user) return false;

  doorio::door_set_color(11);
  run.expert_mode = true;
  doorio::door_print("Network Access: ");
  doorio::door_set_color(15);
  for (int n = 1; n <= kNetworks; ++n) {
    if (!call.user.network_member[n]) continue;
    // The number is printed before the list is opened, so a network whose NETLIST file cannot be
    // opened is still shown but adds no conferences.
    doorio::door_printf("%d ", n);
    host::File list;
    if (!list.open(services::home_file(run, "NETLIST." + std::to_string(n)), host::OpenMode::kRead)) continue;
    char line[20];
    while (records::read_text_line(line, sizeof line, list)) {
      int conference = netlist_conference(line);
      // Lines that yield zero or less set no flag; a conference named in several lists is simply
      // set again.
      if (conference > 0) table.net_flags[conference] = 1;
    }
  }
  doorio::door_print("\r\n\r\n");
  return true;
}

}  // namespace door
