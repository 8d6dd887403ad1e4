#include "qwk/scan_header.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace qwk {
namespace {

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

uint8_t status(const spitfire::MessageHeaderRecord& h) {
  if (h.private_flag) return h.received_flag ? '+' : '*';
  return h.received_flag ? '-' : ' ';
}

// The referenced message: the thread's first one when this is a reply to it.
int32_t reference(const spitfire::MessageHeaderRecord& h) {
  return h.thread_flag && h.thread_number < h.number ? h.thread_number : 0;
}

// Text cut to a field that is already blank, upper-cased when asked.
void put(uint8_t* out, size_t offset, size_t size, std::string_view text, bool upper_case = false) {
  const size_t n = text.size() < size ? text.size() : size;
  uint8_t* to = out + offset;
  const auto* from = reinterpret_cast<const uint8_t*>(text.data());
  if (upper_case) {
    for (size_t i = 0; i < n; ++i) to[i] = upper(from[i]);
  } else if (n != 0) {
    std::memcpy(to, from, n);
  }
}

// A number left-aligned in its blank field, cut to the field. The digits
// go straight into the field when they fit, which they do but in a damaged
// record.
void put_number(uint8_t* out, size_t offset, size_t size, long long value) {
  char* field = reinterpret_cast<char*>(out + offset);
  if (std::to_chars(field, field + size, value).ec == std::errc()) return;
  char digits[24];  // any long long, sign included
  std::to_chars(digits, digits + sizeof digits, value);
  std::memcpy(field, digits, size);
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(upper(static_cast<uint8_t>(c)));
  return r;
}

}  // namespace

QwkMessageHeader scan_header(const spitfire::MessageHeaderRecord& h, int conference, uint16_t logical_number,
                             size_t block_count) {
  QwkMessageHeader q;
  q.status = status(h);
  q.number = std::to_string(h.number);
  q.date = std::string(h.date, sizeof h.date);
  q.time = std::string(h.time, kTimeSize);
  q.to = upper(h.to.stored_text());
  q.from = upper(h.from.stored_text());
  q.subject = std::string(h.subject.stored_text());
  q.password = "";
  q.reference = std::to_string(reference(h));
  q.block_count = std::to_string(block_count);
  q.active = kActive;
  q.conference = static_cast<uint16_t>(conference);
  q.logical_number = logical_number;
  q.network_tag = ' ';
  return q;
}

void encode_scan_header(const spitfire::MessageHeaderRecord& h, int conference, uint16_t logical_number,
                        size_t block_count, std::span<uint8_t, kBlockSize> block) {
  uint8_t* out = block.data();
  std::memset(out, ' ', kBlockSize);  // every text field is blank-padded
  out[kStatusOffset] = status(h);
  put_number(out, kNumberOffset, kNumberSize, h.number);
  put(out, kDateOffset, kDateSize, std::string_view(h.date, sizeof h.date));
  put(out, kTimeOffset, kTimeSize, std::string_view(h.time, kTimeSize));
  put(out, kToOffset, kToSize, h.to.stored_text(), true);
  put(out, kFromOffset, kFromSize, h.from.stored_text(), true);
  put(out, kSubjectOffset, kSubjectSize, h.subject.stored_text());
  // The password stays blank.
  put_number(out, kReferenceOffset, kReferenceSize, reference(h));
  put_number(out, kBlockCountOffset, kBlockCountSize, static_cast<long long>(block_count));
  out[kActiveOffset] = kActive;
  out[kConferenceOffset] = static_cast<uint8_t>(conference & 0xFF);
  out[kConferenceOffset + 1] = static_cast<uint8_t>((conference >> 8) & 0xFF);
  out[kLogicalOffset] = static_cast<uint8_t>(logical_number & 0xFF);
  out[kLogicalOffset + 1] = static_cast<uint8_t>(logical_number >> 8);
  // The network tag stays blank.
}

}  // namespace qwk
