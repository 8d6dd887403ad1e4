// Conference selection (command S): one page of 40 conferences with their
// scan markers, group commands, a copy of the BBS's own conference queue,
// and per conference the scan mode and the last-read pointer.
#pragma once

#include "doorio/doorio.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"

namespace dialogs {

// Runs until the caller enters Q or the session (caller) is ending, or the
// queue cannot be copied: C could not open SFUSERS.DAT, the failure (with
// entry kTextBbsUsersUnopened, reported) returned for the run to end. The scan modes chosen go into settings, the
// pointers set into table and the board's files; config gives FORCED, run
// the HomeDir of the help screen.
[[nodiscard]] host::Status conference_menu(const doorio::DoorSession& caller, const records::DoorConfig& config,
                                           const records::RunState& run, records::UserSettings& settings,
                                           spitfire::ConferenceTable& table);

// One cell of the page: number, forced mark, scan marker, public mark and
// name (cut to 30); "(n/a)" in grey for a conference the caller may not
// read; nothing for a number past the last conference.
void show_conference_cell(const spitfire::ConferenceTable& table, const records::UserSettings& settings, int n,
                          bool forced);

}  // namespace dialogs
