// Text-table entries printed to the caller with the numbers they take.
#pragma once

namespace services {

// Prints records::format_with_number(format, value) with door_print.
void print_with_number(const char* format, long value);
// The same for entries with exactly two integer conversions.
void print_with_numbers(const char* format, long first, long second);

}  // namespace services
