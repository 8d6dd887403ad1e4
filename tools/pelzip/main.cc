// pelzip -a PACKET FILE...   make or update a ZIP packet (flat names)
// pelzip -x PACKET DIR       extract its plain files into DIR
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pelzip/extract.h"
#include "tools/pelzip/pack.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Archiver commands come from a DOS-era configuration, often upper-cased.
  const std::string mode = args.empty() ? "" : args[0];
  std::string messages;
  int code = 2;
  if ((mode == "-a" || mode == "-A") && args.size() >= 3) {
    code = pelzip::pack_archive(args[1], std::vector<std::string>(args.begin() + 2, args.end()), &messages);
  } else if ((mode == "-x" || mode == "-X") && args.size() == 3) {
    code = pelzip::extract_archive(args[1], args[2], &messages);
  } else {
    messages =
        "usage: pelzip -a PACKET FILE...   make or update a ZIP packet\n"
        "       pelzip -x PACKET DIR       extract its files into DIR\n";
  }
  std::fwrite(messages.data(), 1, messages.size(), stderr);
  return code;
}
