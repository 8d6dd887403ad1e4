/*
 * Chooses one of three jobs by the first argument, converts the remaining ones and returns the
 * job's result as the exit code. An unknown word or too few arguments print the usage text and
 * return 2.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/qwktool/qwktool.h"

namespace {

int usage() {
  std::fputs(
      "usage: qwktool packet DIR [COUNT]            show an unpacked QWK packet\n"
      "       qwktool base PREFIX CONF [COUNT]      show a conference's newest messages\n"
      "                                             (PREFIX: the message directory + \"SFMSG\")\n"
      "       qwktool reply OUT.MSG BBSID FROM MSG...  write a reply message file;\n"
      "                                             MSG is \"CONF|TO|SUBJECT|TEXT\", CONF/REF\n"
      "                                             for an answer to message REF\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "packet") {
    // COUNT defaults to 10; atoi turns text that is not a number into 0.
    return qwktool::show_packet(args[1], args.size() > 2 ? std::atoi(args[2].c_str()) : 10);
  }
  if (args.size() >= 3 && args[0] == "base") {
    return qwktool::show_base(args[1], std::atoi(args[2].c_str()), args.size() > 3 ? std::atoi(args[3].c_str()) : 10);
  }
  if (args.size() >= 5 && args[0] == "reply") {
    // FROM is args[3] but goes last in the call; everything from args[4] on is a message, so five
    // arguments mean at least one.
    return qwktool::write_reply(args[1], args[2], {args.begin() + 4, args.end()}, args[3]);
  }
  return usage();
}
