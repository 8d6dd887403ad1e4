// The caller's own configuration (command C): protocol, compression
// format, packet contents, bulletin and file scans, message limits. Every
// change goes into UserSettings at once; USERS.PEL gets it at log-off.
#pragma once

#include "doorio/doorio.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "transfer/transfer.h"

namespace dialogs {

// Runs until the caller answers Q or the session (caller) is ending. The
// changes go into settings; config gives the archivers, run the HomeDir of
// the help screen and the protocol list. Item 1 is the protocol menu of
// transfer/, which sets settings' protocol_key and protocol.
void user_config_menu(const doorio::DoorSession& caller, const records::DoorConfig& config,
                      const records::RunState& run, records::UserSettings& settings, transfer::ProtocolState& protocol);

}  // namespace dialogs
