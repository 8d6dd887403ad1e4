// Reply packets as a caller's mail reader makes them.
#pragma once
#include <string>
#include <vector>

namespace tests {

struct Reply {
  int conference = 1;
  char status = ' ';
  std::string to = "ALL";
  std::string from = "JOHN CALLER";
  std::string subject = "Re: hello";
  std::string text = "A reply.";  // lines separated by "\n"
  int reference = 0;
  std::string date = "12-20-26";
  std::string time = "10:30";
};

// BBSID.MSG as an offline reader writes it: block 0 the board's identifier,
// then per reply a 128-byte header and its text blocks (E3 line ends, one
// after the last line). Built byte by byte here, sharing nothing with the door.
std::string reply_message_file(const std::string& bbsid, const std::vector<Reply>& replies);

// Packs bbsid.MSG holding the replies into rep_path with the project's
// archiver (pelzip); false when that fails. id_in_file, when given, is the
// board identifier written inside instead of bbsid (a packet for another board).
bool write_reply_packet(const std::string& rep_path, const std::string& bbsid, const std::vector<Reply>& replies,
                        const std::string& scratch_dir, const std::string& id_in_file = "");

// Unpacks a packet into dir with pelzip; false when that fails.
bool unpack_packet(const std::string& packet, const std::string& dir);

}  // namespace tests
