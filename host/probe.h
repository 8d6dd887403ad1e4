// Looks the setup check takes at what the door would open, without
// keeping anything open or changing it.
#pragma once
#include <string>

namespace host {

// Why a caller's-line setting (PELORIN_COMn) cannot give a line: "" when
// it can. A device is opened and closed again at once; "fd:N" is judged by
// its form only, the descriptor being the front end's to hand over.
std::string line_setting_problem(const std::string& setting);

// Why a sysop-terminal setting (PELORIN_CONSOLE) shows the sysop nothing:
// "" for "none" and for a terminal device that opens.
std::string console_setting_problem(const std::string& setting);

// Whether the process runs as root (file permissions then say little).
bool running_as_root();

// A new private directory below TMPDIR (else /tmp); empty when none could
// be made.
std::string make_temp_directory(const std::string& prefix);
// Removes a directory and everything below it (links are not followed).
void remove_tree(const std::string& path);

}  // namespace host
