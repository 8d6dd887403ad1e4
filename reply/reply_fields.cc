/*
 * Turns a decoded QWK reply header, its long-field kludges and the conference's settings into the
 * record to be stored. For a text field, sent_field picks the kludge or the header bytes and
 * trim_name_field cuts the blanks before the record is set. The network flag decides whether the
 * sender comes from the packet or from the caller. The CRCs come last because they read the names
 * back from the record.
 */
#include "reply/reply_fields.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "reply/crc32.h"
#include "reply/post_replies.h"

namespace reply {
namespace {

// These widths also size the local buffers, so neither may drop below the 25 bytes of a header
// field, which sent_field copies uncut.
constexpr size_t kNameWidth = 30;
constexpr size_t kSubjectWidth = 40;

// The field as sent, blank-padded into out (room for width): a kludge's
// value cut to width, else the header's field. Returns the field's size.
int sent_field(const ReplyHeader& h, size_t offset, size_t size, const std::optional<std::string_view>& kludge,
               size_t width, char* out) {
  // With no kludge, the bytes of out past size stay unset, so the caller must go by the returned
  // size.
  if (!kludge || kludge->empty()) {
    std::memcpy(out, h.raw + offset, size);
    return static_cast<int>(size);
  }
  const size_t n = std::min(kludge->size(), width);
  std::memcpy(out, kludge->data(), n);
  std::memset(out + n, ' ', width - n);
  return static_cast<int>(width);
}

}  // namespace

PreparedReply prepare_reply(const ReplyHeader& h, int c, const spitfire::ConferenceEntry& entry, bool network,
                            const char* user_name, const char* today8, const char* now_time8,
                            const ReplyKludges& kludges) {
  PreparedReply p;
  p.conference = c;
  p.is_private = h.is_private;
  spitfire::MessageHeaderRecord& r = p.message.header;
  char date[qwk::kDateSize];
  char time[qwk::kTimeSize];
  std::memcpy(date, h.raw + qwk::kDateOffset, sizeof date);
  std::memcpy(time, h.raw + qwk::kTimeOffset, sizeof time);
  spitfire::set_post_date_time(&r, date, time, today8, now_time8);

  char to[kNameWidth];
  int to_len = trim_name_field(to, sent_field(h, qwk::kToOffset, qwk::kToSize, kludges.to, kNameWidth, to), true);
  r.to.set(std::string_view(to, to_len));
  r.to_copy.set(std::string_view(to, to_len));

  char subject[kSubjectWidth];
  const int subject_size =
      sent_field(h, qwk::kSubjectOffset, qwk::kSubjectSize, kludges.subject, kSubjectWidth, subject);
  r.echo_flag = entry.echo_flag;
  // Done on the blank-padded field, so three bytes are there to compare even for an empty subject.
  // Shifting left and blanking the last three keeps the size: "NE:Test" becomes "Test" and more
  // blanks, which the trim below removes.
  if (std::memcmp(subject, "NE:", 3) == 0) {
    std::memmove(subject, subject + 3, subject_size - 3);
    std::memset(subject + subject_size - 3, ' ', 3);
    r.echo_flag = 0;
  }
  r.subject.set(std::string_view(subject, trim_name_field(subject, subject_size, false)));

  if (network) {
    char from[kNameWidth];
    const int from_size = sent_field(h, qwk::kFromOffset, qwk::kFromSize, kludges.from, kNameWidth, from);
    r.from.set(std::string_view(from, trim_name_field(from, from_size, true)));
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
  // Taken over the names as trimmed and cased: "SYSOP" gives the CRC of "Sysop".
  p.message.from_crc = crc32_block(from_text.data(), static_cast<uint16_t>(from_text.size()));
  p.message.to_crc = crc32_block(to_text.data(), static_cast<uint16_t>(to_text.size()));
  p.message.reference = h.reference;
  return p;
}

}  // namespace reply
