// Names and subjects longer than the QWK header holds: an extended (QWKE)
// packet carries them whole as lines at the start of the message text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qwk {

// The longest kludge text: "To: " and "From: " with 30-character names,
// "Subject: " with 40 characters, a line end each, and the empty line.
inline constexpr size_t kMaxKludgeLength = (4 + 30 + 1) + (6 + 30 + 1) + (9 + 40 + 1) + 1;

// "To: ", "From: " and "Subject: " lines, in that order, for each field
// longer than its 25-character header field, each with the QWK line end
// (E3), then an empty line; empty when every field fits. A field ends at
// its first NUL (a damaged length byte takes in the zeros after it) and
// goes out whole.
std::string long_field_kludges(std::string_view to, std::string_view from, std::string_view subject);

}  // namespace qwk
