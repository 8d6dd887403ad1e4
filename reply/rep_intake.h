// Intake of a received reply packet (WorkDir + BBSID + ".REP"): the
// duplicate check against the caller's last packet, the unpack command of
// the caller's archiver and the sysop's AFTER command.
#pragma once
#include <cstdint>
#include <string>

#include "reply/reply_call.h"

namespace reply {

// What the intake of a packet came to, handed to post_replies.
struct RepIntake {
  // The unpack command (and AFTER, if set) has run: the replies may be
  // posted. False when the packet was refused as a duplicate or cannot be
  // opened, or the unpack command did not run or ended with a nonzero code
  // (AFTER is then not run).
  bool accepted = false;
  // The duplicate check took the packet's checksum (DUPCHECK not off). It
  // becomes the caller's last_rep_crc only when post_replies starts on the
  // packet, so a packet that failed to unpack can be sent again.
  bool checked = false;
  uint32_t crc = 0;
  std::string message_path;  // WorkDir + BBSID + ".MSG"
  std::string failure;       // the line reported when not accepted
};

// Checks and unpacks the packet. The packet the caller's record shows as in
// progress (posting stopped part-way, in this run or a killed one) is
// accepted again: its remaining replies are posted.
RepIntake unpack_rep(const ReplyCall& call);

// The checksum the duplicate check takes of a packet's first 128 bytes
// (a shorter file is padded with zeros). False when it cannot be opened.
bool rep_packet_crc(const char* path, uint32_t* crc);

}  // namespace reply
