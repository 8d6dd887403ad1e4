// Spitfire message text to QWK message text.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qwk {

// Room a converted text may need: the longest collected text plus the line
// end that is appended when it lacks one.
inline constexpr size_t kConvertedCapacity = 65536 + 1;

// Converts text (ending at length or at its first NUL) into out, which has
// room for kConvertedCapacity bytes (or for length + 1, which is never
// exceeded), and returns the converted length:
// 01 becomes E3 (dropping one blank after it); a blank at column 72 or
// later with no other blank in the rest of the 79-column line becomes E3
// (long lines without blanks are left whole); the result always ends with
// E3 (an empty text is a single E3).
size_t convert_message_text(const uint8_t* text, size_t length, uint8_t* out);

}  // namespace qwk
