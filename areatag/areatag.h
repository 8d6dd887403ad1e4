// areatag: writes CONFLIST.PEL, one short name per record of SFMCONF.DAT.
#pragma once
#include <string>
#include <vector>

namespace areatag {

// The door reads at most this many characters of a short name.
constexpr size_t kDoorShortName = 12;

// A line of the list longer than the door reads: the sysop's to edit.
struct LongName {
  int line = 0;  // 1-based, the conference's number
  std::string name;
};

// Runs the utility with the command-line arguments after the program name.
// CONFLIST.PEL is made in dir ("" for the current directory); every console
// text is appended to out. Names written longer than kDoorShortName are
// added to long_names when given (the list keeps them whole). Returns the
// exit code: 0 after writing the list, 1 when nothing was written.
int run_areatag(const std::vector<std::string>& args, const std::string& dir, std::string* out,
                std::vector<LongName>* long_names = nullptr);

// The standard-error text naming the long names once each; "" when none.
std::string long_names_notice(const std::vector<LongName>& long_names);

}  // namespace areatag
