/*
 * Converts between QwkMessageHeader and its 128-byte block, and between 32-bit integers and
 * four-byte MBF numbers. Encoding and decoding use the same offset and size constants, and both
 * must treat a field alike for a decoded block to encode back to the same bytes. Decoded texts
 * keep their padding; trim_field and field_number turn them into usable values.
 */
#include "qwk/qwk_header.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "host/bytes.h"

namespace qwk {
namespace {

void put_text(std::span<uint8_t, kBlockSize> out, size_t offset, size_t size, std::string_view text) {
  size_t n = std::min(size, text.size());
  std::memcpy(out.data() + offset, text.data(), n);
  std::memset(out.data() + offset + n, ' ', size - n);
}

std::string get_text(std::span<const uint8_t, kBlockSize> in, size_t offset, size_t size) {
  return std::string(reinterpret_cast<const char*>(in.data() + offset), size);
}

}  // namespace

// The fields adjoin from byte 0 to byte 127, so all 128 bytes are written and nothing of the old
// contents of out remains.
void encode_header(const QwkMessageHeader& h, std::span<uint8_t, kBlockSize> out) {
  out[kStatusOffset] = h.status;
  put_text(out, kNumberOffset, kNumberSize, h.number);
  put_text(out, kDateOffset, kDateSize, h.date);
  put_text(out, kTimeOffset, kTimeSize, h.time);
  put_text(out, kToOffset, kToSize, h.to);
  put_text(out, kFromOffset, kFromSize, h.from);
  put_text(out, kSubjectOffset, kSubjectSize, h.subject);
  put_text(out, kPasswordOffset, kPasswordSize, h.password);
  put_text(out, kReferenceOffset, kReferenceSize, h.reference);
  put_text(out, kBlockCountOffset, kBlockCountSize, h.block_count);
  out[kActiveOffset] = h.active;
  host::put_u16(out.data() + kConferenceOffset, h.conference);
  host::put_u16(out.data() + kLogicalOffset, h.logical_number);
  out[kNetworkTagOffset] = h.network_tag;
}

Block encode_header(const QwkMessageHeader& header) {
  Block b{};
  encode_header(header, std::span<uint8_t, kBlockSize>(b));
  return b;
}

QwkMessageHeader decode_header(std::span<const uint8_t, kBlockSize> in) {
  QwkMessageHeader h;
  h.status = in[kStatusOffset];
  h.number = get_text(in, kNumberOffset, kNumberSize);
  h.date = get_text(in, kDateOffset, kDateSize);
  h.time = get_text(in, kTimeOffset, kTimeSize);
  h.to = get_text(in, kToOffset, kToSize);
  h.from = get_text(in, kFromOffset, kFromSize);
  h.subject = get_text(in, kSubjectOffset, kSubjectSize);
  h.password = get_text(in, kPasswordOffset, kPasswordSize);
  h.reference = get_text(in, kReferenceOffset, kReferenceSize);
  h.block_count = get_text(in, kBlockCountOffset, kBlockCountSize);
  h.active = in[kActiveOffset];
  h.conference = host::get_u16(in.data() + kConferenceOffset);
  h.logical_number = host::get_u16(in.data() + kLogicalOffset);
  h.network_tag = in[kNetworkTagOffset];
  return h;
}

QwkMessageHeader decode_header(std::string_view bytes) {
  // Only the first 128 bytes are read; this check keeps the fixed-size span inside the string.
  if (bytes.size() < kBlockSize) return QwkMessageHeader{};
  return decode_header(
      std::span<const uint8_t, kBlockSize>(reinterpret_cast<const uint8_t*>(bytes.data()), kBlockSize));
}

std::string trim_field(std::string_view field) {
  size_t n = field.size();
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) --n;
  return std::string(field.substr(0, n));
}

int64_t field_number(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  int64_t v = 0;
  // Compared before each further digit is taken in: v up to kMax gives at most 10 * kMax + 9,
  // still below the int64_t limit, so the multiplication cannot overflow. Values within about 100
  // of the limit saturate too.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 10 - 10;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    if (v > kMax) return std::numeric_limits<int64_t>::max();
    v = v * 10 + (field[i] - '0');
  }
  return v;
}

// The magnitude is shifted until bit 23 is its top bit; that bit is implied, and its place takes
// the sign. For 6, 21 left shifts give C00000 and the exponent is 152 - 21 = 131, stored as 00 00
// 40 83.
std::array<uint8_t, 4> to_mbf(int32_t n) {
  std::array<uint8_t, 4> out{};
  if (n == 0) return out;
  bool negative = n < 0;
  // Negated as unsigned because the magnitude of the lowest int32_t has no int32_t value.
  uint32_t m = negative ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  int e = 0;
  if (m >= (1u << 24)) {
    while (m >= (1u << 24)) {
      m >>= 1;
      --e;
    }
  } else {
    while (!(m & (1u << 23))) {
      m <<= 1;
      ++e;
    }
  }
  uint32_t value = (static_cast<uint32_t>(152 - e) << 24) | (m & 0x7FFFFFu) | (negative ? 0x800000u : 0u);
  host::put_u32(out.data(), value);
  return out;
}

int32_t from_mbf(std::span<const uint8_t, 4> b) {
  int exponent = b[3];
  if (exponent == 0) return 0;
  bool negative = b[2] & 0x80;
  uint64_t mantissa = (static_cast<uint64_t>(b[2] | 0x80) << 16) | (static_cast<uint64_t>(b[1]) << 8) | b[0];
  int shift = exponent - 152;  // value = mantissa * 2^shift
  uint64_t magnitude;
  if (shift >= 0) {
    // The mantissa is at least 2^23, so a shift of 9 or more gives 2^32 or above, past either
    // limit.
    if (shift > 8) return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    magnitude = mantissa << shift;
  } else {
    // A 24-bit mantissa is gone after 24 shifts, and the smallest exponent would ask for 151,
    // which is undefined for a 64-bit value.
    magnitude = shift <= -25 ? 0 : mantissa >> -shift;
  }
  if (negative) {
    if (magnitude > 0x80000000ull) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  }
  if (magnitude > 0x7FFFFFFFull) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(magnitude);
}

}  // namespace qwk
