// The three jobs of qwktool; each returns the program's exit code.
#pragma once
#include <string>
#include <vector>

namespace qwktool {

// Prints CONTROL.DAT and the first `limit` message headers of an unpacked packet.
int show_packet(const std::string& dir, int limit);
// Prints the last `limit` messages of conference n of a Spitfire message base.
int show_base(const std::string& prefix, int conference, int limit);
// Writes a reply packet's message file. Each message is "CONF|TO|SUBJECT|TEXT"
// (TEXT lines separated by "\n"; reference 0).
int write_reply(const std::string& out_path, const std::string& bbsid, const std::vector<std::string>& messages,
                const std::string& from);

}  // namespace qwktool
