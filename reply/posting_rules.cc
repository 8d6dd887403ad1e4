/*
 * Makes the decisions of posting from plain values and returns each as a small struct or a number.
 * route_reply first settles the conference, moving a reply whose number lies above the table to 1,
 * and then applies the rules of the conference it ends up in. replies_to_skip and
 * skipped_part_matches together decide how much of a packet met before is passed over.
 */
#include "reply/posting_rules.h"

#include <cstdio>
#include <cstring>

#include "qwk/qwk_header.h"
#include "reply/post_replies.h"

namespace reply {

ReplyRoute route_reply(const ReplyHeader& h, const spitfire::ConferenceTable& table, bool dont_post) {
  ReplyRoute r;
  r.conference = h.conference;
  bool deny = false;
  if (!table.loaded) {
    r.no_table = true;
    r.conference = 1;
    // Held back instead of returned, since a control message goes through even without a table.
    deny = dont_post;
  }
  // A control message names its own conference, checked by its command.
  if (h.control) {
    const bool config = std::memcmp(h.raw + qwk::kSubjectOffset, "CONFIG", 6) == 0;
    r.route = config ? Route::kConfigMessage : Route::kControlSubject;
    return r;
  }
  if (r.conference > table.conference_count) {
    r.above_table = true;
    r.conference = 1;
    deny = dont_post;
  }
  const int c = r.conference;
  // Entries start with conference 1 at index 0, while net_flags below is indexed by the number
  // itself.
  const spitfire::ConferenceEntry* entry = c >= 1 && c <= spitfire::kMaxConferences ? &table.entries[c - 1] : nullptr;
  if (deny)
    r.route = Route::kRefusedNoConference;
  else if (!entry || entry->name[0] == '\0')
    r.route = Route::kRefusedUnreadable;
  else if (entry->public_flag && h.is_private)
    r.route = Route::kRefusedPrivate;
  else
    r.network = table.net_flags[c] != 0;
  return r;
}

uint32_t replies_to_skip(const RecordedProgress& record, uint32_t crc) {
  if (!record.in_progress || record.packet_crc != crc) return 0;
  return record.replies_in;
}

bool skipped_part_matches(const StopPoint& stop, uint32_t crc, uint32_t skipped, int64_t offset, uint32_t prefix_crc) {
  const bool this_packet = stop.known && stop.packet_crc == crc && stop.replies_done == skipped;
  return !this_packet || (offset == stop.prefix_size && prefix_crc == stop.prefix_crc);
}

ReceivedId received_identifier(const uint8_t* block0) {
  ReceivedId id;
  std::memcpy(id.text, block0, 9);
  // The trimmed length is at most 9, so the NUL fits in the 10 bytes.
  id.text[trim_name_field(id.text, 9, false)] = '\0';
  return id;
}

PostedLogLine posted_log_line(bool is_private, int conference) {
  PostedLogLine line;
  std::snprintf(line.text, sizeof line.text, "%sMessage entered in Conference %d", is_private ? "Private " : "Public ",
                conference);
  return line;
}

}  // namespace reply
