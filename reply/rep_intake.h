// Intake of a received reply packet (WorkDir + BBSID + ".REP"): the
// duplicate check against the caller's last packet, the unpack command of
// the caller's archiver and the sysop's AFTER command.
#pragma once
#include <cstdint>

namespace reply {

// True when the unpack command (and AFTER, if set) has run; false when the
// packet was refused as a duplicate or cannot be opened, or the unpack
// command did not run or ended with a nonzero code (reported with the code;
// AFTER is then not run). Call post_replies only after a true result.
//
// The packet's checksum is not stored at once: it is held as pending and
// becomes the caller's last_rep_crc when post_replies starts on the packet
// (see post_replies.h), so a packet that failed to unpack can be sent
// again. The packet the caller's record shows as in progress (posting
// stopped part-way, in this run or a killed one) is accepted again: its
// remaining replies are posted.
bool unpack_rep();

// What the intake remembers between unpack_rep and post_replies, and about
// a packet whose posting stopped part-way in this run.
struct RepIntakeState {
  bool pending = false;      // a checked packet awaits posting
  uint32_t pending_crc = 0;  // its checksum
  // Where posting stopped in this run: the caller's record keeps only the
  // checksum of the packet's first 128 bytes and a count, so when the same
  // packet comes again in this run the message file's start is checked to
  // be the very same bytes before replies are skipped.
  bool partial = false;
  uint32_t partial_crc = 0;
  uint32_t partial_done = 0;        // replies (control messages included) dealt with
  uint32_t partial_prefix_crc = 0;  // of the message file up to the end of those
  int64_t partial_prefix_size = 0;
};

RepIntakeState& rep_intake();

// The checksum the duplicate check takes of a packet's first 128 bytes
// (a shorter file is padded with zeros). False when it cannot be opened.
bool rep_packet_crc(const char* path, uint32_t* crc);

}  // namespace reply
