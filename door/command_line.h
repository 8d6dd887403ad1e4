// What the BBS put on the door's command line: the drop file, optionally a
// configuration file, optionally the word EVENT.
#pragma once
#include <string>

namespace door {

struct CommandLine {
  std::string drop_path;                    // passed unchanged to door_open
  std::string config_path = "PELORIN.CNF";  // in the current directory unless named
  bool multi_node = false;                  // a configuration file was named
  bool event_mode = false;                  // the last argument begins with EVENT
};

// args are the arguments after the program name. False when there is none.
bool parse_command_line(int count, const char* const* args, CommandLine* out);

// The conference a NETLIST line opens: its decimal value when that is 1-255,
// else 0 (the flags exist for conferences 1-255 only).
int netlist_conference(const char* line);

}  // namespace door
