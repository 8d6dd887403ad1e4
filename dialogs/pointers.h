// Storing the caller's new last-read pointers in the BBS's files.
#pragma once

namespace dialogs {

// For each readable conference that is selected (scan_mode not 0), or every
// readable conference when all is set, whose new_pointer is above 0: store
// new_pointer with write_last_read and make it the conference's last_read.
void save_pointers(bool all);

}  // namespace dialogs
