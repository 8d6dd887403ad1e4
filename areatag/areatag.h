// areatag: writes CONFLIST.PEL, one short name per record of SFMCONF.DAT.
#pragma once
#include <string>
#include <vector>

namespace areatag {

// Runs the utility with the command-line arguments after the program name.
// CONFLIST.PEL is made in dir ("" for the current directory); every console
// text is appended to out. Returns the exit code: 0 after writing the list,
// 1 when nothing was written.
int run_areatag(const std::vector<std::string>& args, const std::string& dir, std::string* out);

}  // namespace areatag
