// areatag CONF_DAT_FILE [-][WORD_NUMBER]: makes CONFLIST.PEL in the current
// directory.
#include <cstdio>
#include <string>
#include <vector>

#include "areatag/areatag.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  int code = areatag::run_areatag(args, "", &out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return code;
}
