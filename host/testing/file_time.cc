/*
 * Sets a file's modification time from local calendar fields, passing through mktime and the
 * system clock to the file clock.
 */
#include "host/testing/file_time.h"

#include <chrono>
#include <ctime>
#include <filesystem>

namespace host::testing {

void set_mtime(const std::string& path, int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // Lets mktime work out daylight saving for that date.
  t.tm_isdst = -1;
  auto sys = std::chrono::system_clock::from_time_t(std::mktime(&t));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

}  // namespace host::testing
