/*
 * Formats a text-table entry with one or two numbers, then hands the finished string to door_print
 * within the same statement.
 */
#include "services/print_text.h"

#include "doorio/doorio.h"
#include "records/text_format.h"

namespace services {

void print_with_number(const char* format, long value) {
  doorio::door_print(records::format_with_number(format, value).c_str());
}

void print_with_numbers(const char* format, long first, long second) {
  doorio::door_print(records::format_with_numbers(format, first, second).c_str());
}

}  // namespace services
