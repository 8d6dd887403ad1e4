// Extended (QWKE) replies carry names and subjects longer than the header's
// 25 characters as "To:", "Subject:" and "From:" lines at the top of the
// text. Pure decoding over the gathered text (line ends kReplyLineEnd and a
// blank).
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace reply {

struct ReplyKludges {
  // The values after the key and one optional blank; views into the text.
  std::optional<std::string_view> to;
  std::optional<std::string_view> subject;
  std::optional<std::string_view> from;
  // Where the message text starts once the kludge lines and the empty line
  // after them are out; 0 when the text has none.
  size_t text_start = 0;
};

// The kludges of a reply text: the lines before its first empty line (or
// before its end), when every one of them is a "To:", "Subject:" or "From:"
// line, the key in any case. A text whose top holds any other line keeps
// all its lines; a later key of the same name replaces an earlier one.
ReplyKludges parse_reply_kludges(std::string_view text);

}  // namespace reply
