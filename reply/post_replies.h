// Posting the replies of an unpacked reply packet (WorkDir + BBSID + ".MSG")
// into the board's message bases.
#pragma once
#include <cstdint>

#include "host/status.h"
#include "reply/posting_rules.h"
#include "reply/rep_intake.h"
#include "reply/reply_call.h"

namespace reply {

// The byte that ends a line in a gathered reply text (followed by a blank),
// as in the message base.
constexpr uint8_t kReplyLineEnd = 0x01;

// What posting came to: the number of replies posted plus the number of
// control messages met (0 when nothing was posted or handled, or the import
// failed), and the failure the run cannot go on from: no memory for a
// reply's text (entry kTextNoMemory, reported; nothing was posted).
struct PostResult {
  uint16_t count = 0;
  host::Status status;
};

// Posts every allowed reply and carries out the control messages.
//
// packet: what unpack_rep gave for it (a packet taken without the duplicate
// check may be passed with only message_path set); stop: where posting
// stopped part-way earlier in this run, kept by the caller from one posting
// to the next and set here.
//
// For a packet checked by unpack_rep (rep_intake.h), the caller's record in
// USERS.PEL is written before the first reply and after every reply: it
// shows the packet (its checksum as last_rep_crc) in progress with the
// count of its replies dealt with. A packet sent again while in progress
// goes on after those; once the whole file was dealt with the packet is
// taken, and later copies are refused as duplicates. A run that stops on
// an error leaves the packet in progress. Nothing is posted when the record
// cannot be written.
[[nodiscard]] PostResult post_replies(const ReplyCall& call, const RepIntake& packet, StopPoint& stop);

// Length of a blank-padded field without its trailing blanks (0 to width).
// With proper_case on, also lowers the letters of the first three words
// after their first character, in place ("JOHN SMITH" -> "John Smith").
int trim_name_field(char* field, int width, bool proper_case);

}  // namespace reply
