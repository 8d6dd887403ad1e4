// Text-table entries that the door uses as formats with one number. The
// sysop may edit PELTEXT.DAT, so an entry is used as a format only when it
// holds exactly one integer conversion; otherwise it is shown as it stands.
#pragma once
#include <string>

namespace door {

// The entry formatted with value (at most 81 characters, like door_printf).
std::string format_with_number(const char* format, long value);
// Prints format_with_number(format, value) with door_print.
void print_with_number(const char* format, long value);

}  // namespace door
