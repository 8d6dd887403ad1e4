// Setting a fixture file's modification time.
#pragma once
#include <string>

namespace host::testing {

// Gives path the local date and time year-month-day hour:minute:00.
void set_mtime(const std::string& path, int year, int month, int day, int hour = 12, int minute = 0);

}  // namespace host::testing
