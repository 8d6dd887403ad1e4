#include "reply/reply_fields.h"

#include <cstring>
#include <string_view>

#include "reply/crc32.h"
#include "reply/post_replies.h"

namespace reply {

PreparedReply prepare_reply(const ReplyHeader& h, int c, const spitfire::ConferenceEntry& entry, bool network,
                            const char* user_name) {
  PreparedReply p;
  p.conference = c;
  p.is_private = h.is_private;
  spitfire::MessageHeaderRecord& r = p.message.header;
  char date[qwk::kDateSize];
  char time[qwk::kTimeSize];
  std::memcpy(date, h.raw + qwk::kDateOffset, sizeof date);
  std::memcpy(time, h.raw + qwk::kTimeOffset, sizeof time);
  spitfire::set_post_date_time(&r, date, time);

  char to[qwk::kToSize];
  std::memcpy(to, h.raw + qwk::kToOffset, sizeof to);
  int to_len = trim_name_field(to, sizeof to, true);
  r.to.set(std::string_view(to, to_len));
  r.to_copy.set(std::string_view(to, to_len));

  char subject[qwk::kSubjectSize];
  std::memcpy(subject, h.raw + qwk::kSubjectOffset, sizeof subject);
  r.echo_flag = entry.echo_flag;
  if (std::memcmp(subject, "NE:", 3) == 0) {
    std::memmove(subject, subject + 3, sizeof subject - 3);
    std::memset(subject + sizeof subject - 3, ' ', 3);
    r.echo_flag = 0;
  }
  r.subject.set(std::string_view(subject, trim_name_field(subject, sizeof subject, false)));

  if (network) {
    char from[qwk::kFromSize];
    std::memcpy(from, h.raw + qwk::kFromOffset, sizeof from);
    r.from.set(std::string_view(from, trim_name_field(from, sizeof from, true)));
    // Length 8 even for a shorter name: the bytes after it are zeros.
    r.poster_mark.set(std::string_view());
    std::memcpy(r.poster_mark.chars, user_name, strnlen(user_name, 8));
    r.poster_mark.length = 8;
  } else {
    r.from.set(std::string_view(user_name, std::strlen(user_name)));
    r.poster_mark.set(std::string_view());
  }
  r.private_flag = h.is_private ? 1 : 0;
  r.conference = static_cast<uint16_t>(c);

  std::string_view from_text = r.from.text();
  std::string_view to_text = r.to.text();
  p.message.from_crc = crc32_block(from_text.data(), static_cast<uint16_t>(from_text.size()));
  p.message.to_crc = crc32_block(to_text.data(), static_cast<uint16_t>(to_text.size()));
  p.message.reference = h.reference;
  return p;
}

}  // namespace reply
