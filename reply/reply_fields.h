// The stored form of one reply: the message-base fields built from its QWK
// header by the board's rules. Pure: no files, no output.
#pragma once
#include <cstdint>

#include "reply/reply_kludges.h"
#include "reply/reply_message.h"
#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"

namespace reply {

struct PreparedReply {
  spitfire::NewMessage message;  // text left empty
  int conference = 1;
  bool is_private = false;
};

// c: the conference the reply goes to. network: the caller may post for a
// network there; then the sender is the header's From and the poster mark
// the first eight characters of the caller's name, otherwise the sender is
// the caller's own name (a From field is never trusted). user_name: the
// caller's name, NUL-terminated, at least 8 bytes of buffer. today8 and
// now_time8: the day and time of posting (MM/DD/YY, HH:MM:SS), stored when
// the reply's own date is unusable. kludges: the
// long fields at the top of the text; a "To:" or "Subject:" value replaces
// the header's field cut to 30 or 40 characters, a "From:" value the
// sender where the header's From would be taken. Empty values count as
// none.
PreparedReply prepare_reply(const ReplyHeader& h, int c, const spitfire::ConferenceEntry& entry, bool network,
                            const char* user_name, const char* today8, const char* now_time8,
                            const ReplyKludges& kludges = {});

}  // namespace reply
