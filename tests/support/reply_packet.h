// Reply packets as a caller's mail reader makes them.
#pragma once
#include <string>
#include <vector>

namespace tests {

struct Reply {
  int conference = 1;
  std::string to = "ALL";
  std::string from = "JOE CALLER";
  std::string subject = "A reply";
  std::string text = "Hello from the reader.";  // lines separated by "\n"
};

// The BBSID.MSG of a reply packet: the board's identifier block, then each
// reply's QWK header and text blocks (line ends E3h).
std::string reply_message_file(const std::string& bbsid, const std::vector<Reply>& replies);

// Packs bbsid.MSG holding the replies into rep_path with the project's
// archiver (pelzip); false when that fails. id_in_file, when given, is the
// board identifier written inside instead of bbsid (a packet for another board).
bool write_reply_packet(const std::string& rep_path, const std::string& bbsid, const std::vector<Reply>& replies,
                        const std::string& scratch_dir, const std::string& id_in_file = "");

// Unpacks a packet into dir with pelzip; false when that fails.
bool unpack_packet(const std::string& packet, const std::string& dir);

}  // namespace tests
