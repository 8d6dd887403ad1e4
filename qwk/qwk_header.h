// The 128-byte QWK message header: the block in front of every message of
// MESSAGES.DAT and of a reply packet's BBSID.MSG. Texts are blank-padded and
// not terminated; the two numbers are little-endian 16-bit.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qwk {

inline constexpr size_t kBlockSize = 128;
using Block = std::array<uint8_t, kBlockSize>;

// Offsets and sizes of the fields.
inline constexpr size_t kStatusOffset = 0;
inline constexpr size_t kNumberOffset = 1, kNumberSize = 7;
inline constexpr size_t kDateOffset = 8, kDateSize = 8;
inline constexpr size_t kTimeOffset = 16, kTimeSize = 5;
inline constexpr size_t kToOffset = 21, kToSize = 25;
inline constexpr size_t kFromOffset = 46, kFromSize = 25;
inline constexpr size_t kSubjectOffset = 71, kSubjectSize = 25;
inline constexpr size_t kPasswordOffset = 96, kPasswordSize = 12;
inline constexpr size_t kReferenceOffset = 108, kReferenceSize = 8;
inline constexpr size_t kBlockCountOffset = 116, kBlockCountSize = 6;
inline constexpr size_t kActiveOffset = 122;
inline constexpr size_t kConferenceOffset = 123;
inline constexpr size_t kLogicalOffset = 125;
inline constexpr size_t kNetworkTagOffset = 127;

inline constexpr uint8_t kActive = 0xE1;
inline constexpr uint8_t kDeleted = 0xE2;
// Line end inside QWK message texts.
inline constexpr uint8_t kLineEnd = 0xE3;

// One header as fields. The text fields hold the bytes as stored (decode
// keeps the padding; trim_field drops it). encode cuts every text to its
// field and pads it with blanks, so no value can spill into the next field.
struct QwkMessageHeader {
  uint8_t status = ' ';
  std::string number;       // 7: message number, decimal, left-aligned
  std::string date;         // 8: MM-DD-YY
  std::string time;         // 5: HH:MM
  std::string to;           // 25
  std::string from;         // 25
  std::string subject;      // 25
  std::string password;     // 12
  std::string reference;    // 8: referenced message number, decimal
  std::string block_count;  // 6: blocks including the header, decimal
  uint8_t active = kActive;
  uint16_t conference = 0;
  uint16_t logical_number = 0;
  uint8_t network_tag = ' ';
};

Block encode_header(const QwkMessageHeader& header);
void encode_header(const QwkMessageHeader& header, std::span<uint8_t, kBlockSize> out);
QwkMessageHeader decode_header(std::span<const uint8_t, kBlockSize> block);
// Convenience for bytes held in a string; needs at least 128 bytes (else a
// default header is returned).
QwkMessageHeader decode_header(std::string_view bytes);

// The field without trailing blanks and NULs.
std::string trim_field(std::string_view field);
// The decimal number at the start of a field (leading blanks skipped); 0
// when there are no digits. Saturates instead of overflowing.
int64_t field_number(std::string_view field);

// Microsoft Binary Format single precision, as used by the NDX files: the
// four bytes in file order (mantissa low byte first, exponent last).
std::array<uint8_t, 4> to_mbf(int32_t n);
// Back to an integer (truncating a fraction); 0 for a zero exponent.
int32_t from_mbf(std::span<const uint8_t, 4> bytes);

}  // namespace qwk
