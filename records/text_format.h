// Text-table entries that the door uses as formats with one number. The
// sysop may edit PELTEXT.DAT, so an entry is used as a format only when it
// holds exactly the integer conversions it is given; otherwise it is shown as it stands.
#pragma once
#include <string>

namespace records {

// Whether format holds exactly count integer conversions and nothing else
// printf would take a value for: the test the door makes before using an
// entry as a format.
bool format_takes_numbers(const char* format, int count);

// The entry formatted with value (at most 81 characters, like door_printf).
std::string format_with_number(const char* format, long value);
// The same for entries with exactly two integer conversions.
std::string format_with_numbers(const char* format, long first, long second);

}  // namespace records
