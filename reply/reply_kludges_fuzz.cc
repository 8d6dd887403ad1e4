// libFuzzer target: the top of a reply text, read for long-field kludges.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "reply/reply_kludges.h"

namespace {

// A value is a view into the text, never past its end.
bool inside(std::string_view text, const std::optional<std::string_view>& v) {
  if (!v) return true;
  return v->data() >= text.data() && v->data() + v->size() <= text.data() + text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  reply::ReplyKludges k = reply::parse_reply_kludges(text);
  bool ok = k.text_start <= size && inside(text, k.to) && inside(text, k.subject) && inside(text, k.from);
  // Something is taken out exactly when a kludge was found.
  ok = ok && ((k.text_start > 0) == (k.to || k.subject || k.from));
  if (!ok) __builtin_trap();
  return 0;
}
