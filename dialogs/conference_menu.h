// Conference selection (command S): one page of 40 conferences with their
// scan markers, group commands, a copy of the BBS's own conference queue,
// and per conference the scan mode and the last-read pointer.
#pragma once

namespace dialogs {

// How the menu ended.
enum class ConferenceMenuResult {
  kDone,            // Q, or the session is ending
  kUserFileFailed,  // C could not open SFUSERS.DAT (reported): the run ends
};
// Runs until the caller enters Q or the session is ending, or the queue
// cannot be copied.
[[nodiscard]] ConferenceMenuResult conference_menu();

// One cell of the page: number, forced mark, scan marker, public mark and
// name (cut to 30); "(n/a)" in grey for a conference the caller may not
// read; nothing for a number past the last conference.
void show_conference_cell(int n, bool forced);

}  // namespace dialogs
