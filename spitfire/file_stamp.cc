#include "spitfire/file_stamp.h"

#include <ctime>
#include <string_view>

#include "host/clock.h"
#include "host/file.h"
#include "host/fs.h"
#include "session/dates.h"
#include "session/report.h"

namespace spitfire {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

long file_stamp(const std::string& path) {
  {
    host::File f;
    if (!f.open(path, host::OpenMode::kRead)) {
      session::local_console("Unable to check file date.\n");
      return 0;
    }
  }
  std::optional<time_t> mtime = host::file_mtime(path);
  if (!mtime) {
    session::local_console("Unable to determine date\n");
    return 0;
  }
  const struct tm t = host::local_time(*mtime);
  return (t.tm_year + 1900L) * 1000000L + (t.tm_mon + 1L) * 10000L + t.tm_mday * 100L + t.tm_hour;
}

long last_packet_day(const session::UserSettings& u) {
  return session::yymmdd_value(std::string_view(u.last_packet_date, sizeof u.last_packet_date));
}

long last_packet_stamp(const session::UserSettings& u) {
  const long day = last_packet_day(u);
  if (day == 0) return 0;
  const char* t = u.last_packet_time;
  const long hour = is_digit(t[0]) && is_digit(t[1]) ? (t[0] - '0') * 10 + (t[1] - '0') : 0;
  return day * 100 + hour;
}

}  // namespace spitfire
