/*
 * Stores new_pointer as the caller's last-read number, first in the message base's file and then
 * in the table. Both public functions run the same loop and differ only in whether the scan mode
 * filters the conferences.
 */
#include "dialogs/pointers.h"

#include "services/report.h"
#include "spitfire/message_base.h"

namespace dialogs {
namespace {

// selected: only the conferences it selects; nullptr: all of them.
void store_new_pointers(spitfire::ConferenceTable& table, const records::UserSettings* selected) {
  for (int k = 0; k < table.conference_count && k < spitfire::kMaxConferences; ++k) {
    spitfire::ConferenceEntry& e = table.entries[k];
    const int n = k + 1;
    if (e.name[0] == '\0') continue;
    if (selected != nullptr && records::get_scan_mode(*selected, n) == 0) continue;
    // Zero or less is nothing to store, so a pointer is not reset to 0 here.
    if (e.new_pointer <= 0) continue;
    services::report_lines(spitfire::slot_failure_lines(spitfire::write_last_read(table, n, e.new_pointer)));
    e.last_read = e.new_pointer;
  }
}

}  // namespace

void save_pointers(spitfire::ConferenceTable& table, const records::UserSettings& settings) {
  store_new_pointers(table, &settings);
}

void save_all_pointers(spitfire::ConferenceTable& table) { store_new_pointers(table, nullptr); }

}  // namespace dialogs
