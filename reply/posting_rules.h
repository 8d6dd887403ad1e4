// The decisions of posting a reply packet, over plain values: where a reply
// goes and whether it may be posted, where a packet stopped part-way goes on,
// and the texts that tell of it. Pure: no files, no output.
#pragma once
#include <cstdint>

#include "reply/reply_message.h"
#include "spitfire/conference_table.h"

namespace reply {

enum class Route : uint8_t {
  kPost,
  kConfigMessage,        // to the door, subject CONFIG: its text is a list of commands
  kControlSubject,       // to the door, any other subject: the subject is the command
  kRefusedNoConference,  // no table loaded or a number above it, and DONTPOST refuses
  kRefusedUnreadable,    // the caller may not read the conference
  kRefusedPrivate,       // a private reply to a conference of public messages only
};

struct ReplyRoute {
  Route route = Route::kPost;
  int conference = 1;        // where the reply goes, or the one refused
  bool no_table = false;     // no conference table loaded (text-table entry 24)
  bool above_table = false;  // the number lies above the table (entry 25)
  bool network = false;      // the caller posts for a network there (kPost only)

  bool control() const { return route == Route::kConfigMessage || route == Route::kControlSubject; }
  bool refused() const {
    return route == Route::kRefusedNoConference || route == Route::kRefusedUnreadable ||
           route == Route::kRefusedPrivate;
  }
};

// The decision for one reply header. dont_post: DONTPOST begins with "Y" (a
// reply for a conference that does not exist is refused instead of moved to
// conference 1). Allocates nothing: it runs for every reply.
ReplyRoute route_reply(const ReplyHeader& h, const spitfire::ConferenceTable& table, bool dont_post);

// What the caller's record shows of a packet whose posting stopped part-way.
struct RecordedProgress {
  bool in_progress = false;
  uint32_t packet_crc = 0;  // last_rep_crc
  uint32_t replies_in = 0;
};

// The replies of the packet with checksum crc that a run before dealt with
// and that are passed over: 0 to post the whole message file.
uint32_t replies_to_skip(const RecordedProgress& record, uint32_t crc);

// Where this run itself stopped on a packet (see RepIntakeState).
struct StopPoint {
  bool known = false;  // this run stopped on a packet
  uint32_t packet_crc = 0;
  uint32_t replies_done = 0;
  int64_t prefix_size = 0;  // of the message file past block 0, up to the end of those replies
  uint32_t prefix_crc = 0;
};

// False when the message file's start, passed over up to offset with the
// checksum prefix_crc, cannot be the one this run stopped on with skipped
// replies in: the packet was unpacked anew with other contents under the
// same first 128 bytes, and all of it is posted. A stop of this run on
// another packet, or none, says nothing against it.
bool skipped_part_matches(const StopPoint& stop, uint32_t crc, uint32_t skipped, int64_t offset, uint32_t prefix_crc);

// The identifier of block 0 as shown when it is not the board's: its first
// 9 bytes without trailing blanks, NUL-terminated.
struct ReceivedId {
  char text[10] = {};
};
ReceivedId received_identifier(const uint8_t* block0);

// The log line of a posted reply: "Private " or "Public ", then "Message
// entered in Conference " and the number.
struct PostedLogLine {
  char text[48] = {};
};
PostedLogLine posted_log_line(bool is_private, int conference);

}  // namespace reply
