// areatag CONF_DAT_FILE [-][WORD_NUMBER]: makes CONFLIST.PEL in the current
// directory.
#include <unistd.h>

#include <string>
#include <vector>

#include "areatag/areatag.h"
#include "host/terminal_text.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  std::vector<areatag::LongName> long_names;
  int code = areatag::run_areatag(args, "", &out, &long_names);
  // A terminal shows the banner's code page 437 as the door's screen does;
  // a file or a pipe gets the bytes.
  host::write_terminal_text(STDOUT_FILENO, out);
  host::write_terminal_text(STDERR_FILENO, areatag::long_names_notice(long_names));
  return code;
}
