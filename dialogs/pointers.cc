#include "dialogs/pointers.h"

#include "session/report.h"
#include "session/user_settings.h"
#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"

namespace dialogs {

void save_pointers(bool all) {
  spitfire::ConferenceTable& table = spitfire::conferences();
  const session::UserSettings& user = session::user_settings();
  for (int k = 0; k < table.conference_count && k < spitfire::kMaxConferences; ++k) {
    spitfire::ConferenceEntry& e = table.entries[k];
    const int n = k + 1;
    if (e.name[0] == '\0') continue;
    if (!all && session::get_scan_mode(user, n) == 0) continue;
    if (e.new_pointer <= 0) continue;
    session::report_lines(spitfire::slot_failure_lines(spitfire::write_last_read(table, n, e.new_pointer)));
    e.last_read = e.new_pointer;
  }
}

}  // namespace dialogs
