// pelorin: the offline-mail door. The BBS runs it for one caller:
//   pelorin DROPFILE [CONFIG.CNF] [EVENT]
#include "door/startup.h"

int main(int argc, char** argv) { return door::run_door(argc - 1, argv + 1); }
