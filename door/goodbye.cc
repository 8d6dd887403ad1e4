// The goodbye countdown: ten seconds to change one's mind, then the farewell
// and the hang-up.
#include <string>

#include "door/startup.h"
#include "doorio/doorio.h"
#include "host/clock.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/text_format.h"
#include "services/print_text.h"
#include "services/text_table.h"

namespace door {

using doorio::door_backspace;
using doorio::door_newline;
using doorio::door_print;
using doorio::door_printf;
using doorio::door_set_color;

void say_goodbye(doorio::DoorSession& s, const records::DoorConfig& config, records::RunState& run) {
  door_newline();
  door_set_color(11);
  while (!s.ending && doorio::door_inkey()) {
  }
  door_print("Hit <Esc> to Logoff now\r\n");
  door_print(services::text(records::kTextLogoffCountdown));
  door_print(" ");

  bool aborted = false;
  for (int second = 10; second >= 1 && !s.ending; --second) {
    std::string count = std::to_string(second) + " seconds..";
    door_print(count.c_str());
    doorio::door_sleep(1);
    door_backspace(static_cast<int>(count.size()));
    uint16_t key = doorio::door_inkey();
    if (key == 27) break;
    if (key) {
      aborted = true;
      break;
    }
  }
  door_backspace(3);
  // The line went away during the countdown: no farewell, the exit reason
  // goes into the log.
  if (s.ending) return;
  if (aborted) {
    door_print("aborted.\r\n");
    return;
  }

  door_print("... \r\n\n");
  doorio::door_check_time();
  door_set_color(15);
  services::print_with_number(services::text(records::kTextMinutesUsed), doorio::door_time_used() + s.used_adjust);
  door_printf("\r\nYou have %d minutes remaining today.\r\nThank you for using ",
              doorio::door_time_left() + s.time_adjust);
  door_print(records::kVersionText);
  door_newline();
  door_newline();

  run.farewell_shown = true;
  doorio::door_sleep(1);
  // Let the farewell reach the caller before the line drops; a line that
  // stopped taking bytes is not waited for beyond half a minute.
  for (int waited = 0; doorio::door_output_pending() && !s.remote_off && waited < 30000; waited += 50) {
    host::sleep_ms(50);
  }
  s.hangup_requested = 1;
  doorio::door_hangup();

  const char* hangup = records::setting(config, records::kHangup);
  if (hangup[0]) {
    doorio::door_purge_input();
    doorio::door_purge_output();
    doorio::door_sleep(1);
    doorio::door_send_modem(hangup);
  }
  s.ending = 1;
}

}  // namespace door
