// Reading PELXFER.DAT: three lines per protocol (menu line, download
// command, upload command), read from a private copy in WorkDir.
#pragma once
#include <string>
#include <vector>

#include "records/run_state.h"

namespace transfer {

struct ProtocolGroup {
  std::string menu;        // "(Z) Zmodem": key at [1], name from [4]
  std::string download;    // sends a file to the caller
  std::string upload;      // receives a file from the caller
  int lines = 0;           // lines of the group present (1-3)
  bool ends_file = false;  // its last line ran into the end of the file
};

// Reads the groups of a protocol list file as it stands. False when it
// cannot be opened.
bool read_protocol_groups(const std::string& path, std::vector<ProtocolGroup>* groups);

// Copies run's HomeDir + "PELXFER.DAT" to its WorkDir + "$SFLIST", reads the
// copy and deletes it. False when the list cannot be opened.
bool read_protocol_list(const records::RunState& run, std::vector<ProtocolGroup>* groups);

// The group's key (the menu line's second character), 0 when it has none.
char group_key(const ProtocolGroup& g);
// The name part of the menu line (from its fifth character, at most 39).
std::string group_name(const ProtocolGroup& g);

}  // namespace transfer
