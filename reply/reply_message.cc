#include "reply/reply_message.h"

#include <algorithm>
#include <cstring>

#include "reply/control_messages.h"
#include "reply/post_replies.h"

namespace reply {

int MemoryBlocks::read_block(uint8_t* out) {
  size_t n = bytes_.size() - pos_;
  if (n > qwk::kBlockSize) n = qwk::kBlockSize;
  std::memcpy(out, bytes_.data() + pos_, n);
  pos_ += n;
  return static_cast<int>(n);
}

int FileBlocks::read_block(uint8_t* out) {
  int got = 0;
  // A read may come back short before the end; keep reading to the block's end.
  while (got < kBlockBytes) {
    int64_t n = file_.read(out + got, kBlockBytes - got);
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  return got;
}

int BufferedBlocks::read_block(uint8_t* out) {
  if (end_ - pos_ < static_cast<size_t>(kBlockBytes)) refill();
  const size_t n = std::min(end_ - pos_, static_cast<size_t>(kBlockBytes));
  std::memcpy(out, buffer_ + pos_, n);
  pos_ += n;
  return static_cast<int>(n);
}

// Keeps what is left, then fills the rest; a read may come back short
// before the end, so it reads on until the buffer is full or the file ends.
void BufferedBlocks::refill() {
  std::memmove(buffer_, buffer_ + pos_, end_ - pos_);
  end_ -= pos_;
  pos_ = 0;
  while (end_ < kBufferSize) {
    const int64_t n = file_.read(buffer_ + end_, static_cast<int64_t>(kBufferSize - end_));
    if (n <= 0) break;
    end_ += static_cast<size_t>(n);
  }
}

bool BufferedBlocks::restart_at(int64_t offset) {
  pos_ = end_ = 0;
  return file_.seek(offset);
}

int32_t field_atoi(const uint8_t* field, int size, bool* had_digits) {
  int i = 0;
  while (i < size && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < size && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  int64_t value = 0;
  bool digits = false;
  for (; i < size && field[i] >= '0' && field[i] <= '9'; ++i) {
    digits = true;
    if (value <= 0x80000000LL) value = value * 10 + (field[i] - '0');
  }
  if (had_digits) *had_digits = digits;
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

ReplyHeader decode_reply_header(const uint8_t* block) {
  ReplyHeader h;
  std::memcpy(h.raw, block, qwk::kBlockSize);
  uint8_t status = block[qwk::kStatusOffset];
  h.is_private = status == '*' || status == '~' || status == '+' || status == '`';
  int c = block[qwk::kConferenceOffset];
  if (c == ' ') c = static_cast<uint8_t>(field_atoi(block + qwk::kNumberOffset, 6));
  h.conference = c == 0 ? 1 : c;
  bool digits = false;
  h.block_count = field_atoi(block + qwk::kBlockCountOffset, qwk::kBlockCountSize, &digits);
  h.count_valid = digits && h.block_count >= 1;
  h.reference = field_atoi(block + qwk::kReferenceOffset, qwk::kReferenceSize);
  h.control = is_control_addressee(block + qwk::kToOffset);
  return h;
}

bool identifier_matches(const uint8_t* block0, std::string_view bbsid) {
  if (bbsid.size() > qwk::kBlockSize) return false;
  return std::memcmp(block0, bbsid.data(), bbsid.size()) == 0;
}

namespace {

// One text block onto the body at length; the new length.
int gather_block(const uint8_t (&block)[qwk::kBlockSize], uint8_t* body, int length) {
  // Far enough from the keep limit that no byte of the block is dropped,
  // even if every one is a line end: copy the runs between line ends.
  if (length + 2 * static_cast<int>(qwk::kBlockSize) <= kBodyKeepLimit) {
    const uint8_t* p = block;
    const uint8_t* const end = block + qwk::kBlockSize;
    for (;;) {
      const auto* line_end = static_cast<const uint8_t*>(std::memchr(p, qwk::kLineEnd, static_cast<size_t>(end - p)));
      const uint8_t* const stop = line_end != nullptr ? line_end : end;
      std::memcpy(body + length, p, static_cast<size_t>(stop - p));
      length += static_cast<int>(stop - p);
      if (line_end == nullptr) return length;
      body[length++] = kReplyLineEnd;
      body[length++] = ' ';
      p = line_end + 1;
    }
  }
  for (uint8_t ch : block) {
    if (length >= kBodyKeepLimit) continue;
    if (ch == qwk::kLineEnd) {
      body[length++] = kReplyLineEnd;
      body[length++] = ' ';
    } else {
      body[length++] = ch;
    }
  }
  return length;
}

}  // namespace

int gather_text(BlockSource& src, int32_t text_blocks, uint8_t* body, bool* short_read) {
  *short_read = false;
  int length = 0;
  uint8_t block[qwk::kBlockSize];
  for (int32_t b = 0; b < text_blocks; ++b) {
    if (src.read_block(block) != kBlockBytes) {
      *short_read = true;
      break;
    }
    length = gather_block(block, body, length);
  }
  return length;
}

bool skip_text(BlockSource& src, int32_t text_blocks) {
  uint8_t block[qwk::kBlockSize];
  for (int32_t b = 0; b < text_blocks; ++b)
    if (src.read_block(block) != kBlockBytes) return false;
  return true;
}

int trim_trailing_blanks(const uint8_t* text, int length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

int trim_name_field(char* field, int width, bool proper_case) {
  int len = width;
  while (len > 0 && field[len - 1] == ' ') --len;
  if (!proper_case) return len;
  // The first character of each word keeps its case; the step of two past
  // a word's end assumes one blank between words.
  int i = 1;
  for (int word = 0; word < 3; ++word) {
    while (i < len && field[i] != ' ') {
      field[i] = static_cast<char>(field[i] | 0x20);
      ++i;
    }
    i += 2;
  }
  return len;
}

}  // namespace reply
