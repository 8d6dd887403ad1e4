// Intake of a received reply packet (WorkDir + BBSID + ".REP"): the
// duplicate check against the caller's last packet, the unpack command of
// the caller's archiver and the sysop's AFTER command.
#pragma once
#include <cstdint>

namespace reply {

// True when the unpack command (and AFTER, if set) has run; false when the
// packet was refused as a duplicate or cannot be opened. Call post_replies
// only after a true result.
//
// The packet's checksum is not stored at once: it is held as pending and
// becomes the caller's last_rep_crc only when post_replies has dealt with
// the packet (see post_replies.h), so a packet that failed to unpack or to
// post can be sent again.
bool unpack_rep();

// What the intake remembers between unpack_rep and post_replies, and about
// a packet whose posting stopped part-way, for the rest of the session.
struct RepIntakeState {
  bool pending = false;          // a checked packet awaits posting
  uint32_t pending_crc = 0;      // its checksum
  // A packet whose posting stopped after some replies were posted: its
  // checksum became the caller's last_rep_crc (so it is never posted twice
  // from the start), and when the same packet comes again in this session
  // the replies already dealt with are skipped and the rest posted.
  bool partial = false;
  uint32_t partial_crc = 0;
  int partial_done = 0;          // replies (control messages included) dealt with
  uint32_t partial_prefix_crc = 0;  // of the message file up to the end of those
  int64_t partial_prefix_size = 0;
  bool resuming = false;         // unpack_rep accepted a resend of that packet
};

RepIntakeState& rep_intake();

// The checksum the duplicate check takes of a packet's first 128 bytes
// (a shorter file is padded with zeros). False when it cannot be opened.
bool rep_packet_crc(const char* path, uint32_t* crc);

}  // namespace reply
