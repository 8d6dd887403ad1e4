// libFuzzer target: a reply packet's message file as the caller sends it,
// walked the way posting walks it (identifier, headers, texts, name fields).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "reply/control_messages.h"
#include "reply/post_replies.h"
#include "reply/reply_message.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void check_name(const uint8_t* raw, size_t offset, int width, bool proper) {
  char field[32];
  std::memcpy(field, raw + offset, width);
  int len = reply::trim_name_field(field, width, proper);
  check(len >= 0 && len <= width);
  // Lowering may turn a NUL into a blank; the cut is made on the bytes as sent.
  check(len == 0 || raw[offset + len - 1] != ' ');
  for (int i = len; i < width; ++i) check(raw[offset + i] == ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reply::MemoryBlocks src(std::string_view(reinterpret_cast<const char*>(data), size));
  uint8_t block[qwk::kBlockSize];
  if (src.read_block(block) != reply::kBlockBytes) return 0;
  (void)reply::identifier_matches(block, "MYBBS");
  std::unique_ptr<uint8_t[]> body(new uint8_t[reply::kBodyBufferSize]);
  while (src.read_block(block) == reply::kBlockBytes) {
    reply::ReplyHeader h = reply::decode_reply_header(block);
    check(h.conference >= 1 && h.conference <= 255);
    if (!h.count_valid) break;
    check(h.block_count >= 1);
    check_name(h.raw, qwk::kToOffset, qwk::kToSize, true);
    check_name(h.raw, qwk::kFromOffset, qwk::kFromSize, true);
    check_name(h.raw, qwk::kSubjectOffset, qwk::kSubjectSize, false);
    if (!h.control && (h.block_count & 1)) {
      check(reply::skip_text(src, h.block_count - 1) || src.position() == size);
      continue;
    }
    bool short_read = false;
    int length = reply::gather_text(src, h.block_count - 1, body.get(), &short_read);
    check(length >= 0 && length <= reply::kBodyKeepLimit + 1);
    length = reply::trim_trailing_blanks(body.get(), length);
    if (!h.control) continue;
    // A CONFIG text: each line decoded as the door would.
    int start = 0;
    while (start < length) {
      int end = start;
      while (end < length && body[end] != reply::kReplyLineEnd) ++end;
      reply::ConfigCommand cmd =
          reply::parse_config_line(std::string_view(reinterpret_cast<const char*>(body.get() + start), end - start));
      check(cmd.toggle >= -1 && cmd.toggle <= 1);
      start = end + 1;
    }
  }
  return 0;
}
