// pelorin: the offline-mail door. The BBS runs it for one caller:
//   pelorin DROPFILE [CONFIG.CNF] [EVENT]
// and the sysop runs pelorin --check, --version or --help.
#include "door/check_command.h"
#include "door/startup.h"

int main(int argc, char** argv) {
  if (door::is_sysop_command(argc - 1, argv + 1)) return door::run_sysop_command(argc - 1, argv + 1);
  return door::run_door(argc - 1, argv + 1);
}
