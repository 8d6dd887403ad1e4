// Posting the replies of an unpacked reply packet (WorkDir + BBSID + ".MSG")
// into the board's message bases.
#pragma once
#include <cstdint>

namespace reply {

// The byte that ends a line in a gathered reply text (followed by a blank),
// as in the message base.
constexpr uint8_t kReplyLineEnd = 0x01;

// Posts every allowed reply and carries out the control messages. Returns
// the number of replies posted plus the number of control messages met;
// 0 when nothing was posted or handled, or the import failed.
//
// On return the packet's pending checksum (rep_intake.h) becomes the
// caller's last_rep_crc when the whole file was dealt with, or when replies
// were posted before a failure stopped the run (so they are never posted
// twice); after a failure with nothing posted the packet stays acceptable.
uint16_t post_replies();

// Length of a blank-padded field without its trailing blanks (0 to width).
// With proper_case on, also lowers the letters of the first three words
// after their first character, in place ("JOHN SMITH" -> "John Smith").
int trim_name_field(char* field, int width, bool proper_case);

}  // namespace reply
