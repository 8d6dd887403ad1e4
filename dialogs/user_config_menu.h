// The caller's own configuration (command C): protocol, compression
// format, packet contents, bulletin and file scans, message limits. Every
// change goes into UserSettings at once; USERS.PEL gets it at log-off.
#pragma once

namespace dialogs {

// Runs until the caller answers Q or the session is ending.
void user_config_menu();

}  // namespace dialogs
