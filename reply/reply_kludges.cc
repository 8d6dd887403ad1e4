#include "reply/reply_kludges.h"

#include <algorithm>

#include "host/ascii_case.h"
#include "reply/post_replies.h"

namespace reply {
namespace {

// The value of line when it is a kludge of key ("TO:" and so on).
std::optional<std::string_view> value_of(std::string_view line, std::string_view key) {
  if (!host::equal_ignoring_case(line.substr(0, key.size()), key)) return std::nullopt;
  std::string_view v = line.substr(key.size());
  if (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  return v;
}

}  // namespace

ReplyKludges parse_reply_kludges(std::string_view text) {
  ReplyKludges found;
  size_t pos = 0;
  for (;;) {
    const size_t end = std::min(text.find(static_cast<char>(kReplyLineEnd), pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    size_t next = end < text.size() ? end + 1 : end;
    if (next < text.size() && text[next] == ' ') ++next;  // the blank of the line end
    if (line.empty()) {
      // The empty line (or the end of the text) closes the kludges.
      if (!found.to && !found.subject && !found.from) return ReplyKludges{};
      found.text_start = next;
      return found;
    }
    if (auto v = value_of(line, "TO:")) {
      found.to = v;
    } else if (auto s = value_of(line, "SUBJECT:")) {
      found.subject = s;
    } else if (auto f = value_of(line, "FROM:")) {
      found.from = f;
    } else {
      return ReplyKludges{};
    }
    if (end == text.size()) {
      found.text_start = text.size();
      return found;
    }
    pos = next;
  }
}

}  // namespace reply
