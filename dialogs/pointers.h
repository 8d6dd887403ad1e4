// Storing the caller's new last-read pointers in the BBS's files.
#pragma once

#include "records/user_settings.h"
#include "spitfire/conference_table.h"

namespace dialogs {

// For each readable conference of table that settings select (scan_mode not
// 0) whose new_pointer is above 0: store new_pointer with write_last_read
// and make it the conference's last_read.
void save_pointers(spitfire::ConferenceTable& table, const records::UserSettings& settings);
// The same for every readable conference, selected or not.
void save_all_pointers(spitfire::ConferenceTable& table);

}  // namespace dialogs
