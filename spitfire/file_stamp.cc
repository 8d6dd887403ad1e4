/*
 * Turns file times and the caller's stored last-packet date into decimal numbers that compare in
 * date order. A file's stamp comes with the reason when there is none, and that reason maps to a
 * console line.
 */
#include "spitfire/file_stamp.h"

#include <ctime>
#include <string_view>

#include "host/clock.h"
#include "host/file.h"
#include "host/fs.h"
#include "records/dates.h"

namespace spitfire {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

FileStamp file_stamp(const std::string& path) {
  FileStamp stamp;
  {
    // This open is a probe, closed again at the end of the block; it tells an unopenable file from
    // one without a date.
    host::File f;
    if (!f.open(path, host::OpenMode::kRead)) {
      stamp.failure = StampFailure::kUnopened;
      return stamp;
    }
  }
  std::optional<time_t> mtime = host::file_mtime(path);
  if (!mtime) {
    stamp.failure = StampFailure::kNoDate;
    return stamp;
  }
  const struct tm t = host::local_time(*mtime);
  stamp.value = (t.tm_year + 1900L) * 1000000L + (t.tm_mon + 1L) * 10000L + t.tm_mday * 100L + t.tm_hour;
  return stamp;
}

const char* stamp_failure_text(StampFailure failure) {
  switch (failure) {
    case StampFailure::kUnopened:
      return "Unable to check file date.\n";
    case StampFailure::kNoDate:
      return "Unable to determine date\n";
    case StampFailure::kNone:
      break;
  }
  return "";
}

long last_packet_day(const records::UserSettings& u) {
  return records::yymmdd_value(std::string_view(u.last_packet_date, sizeof u.last_packet_date));
}

long last_packet_stamp(const records::UserSettings& u) {
  const long day = last_packet_day(u);
  // Leaves before the hour is added: a blank date with time 1030 would otherwise give 10 instead
  // of 0.
  if (day == 0) return 0;
  const char* t = u.last_packet_time;
  const long hour = is_digit(t[0]) && is_digit(t[1]) ? (t[0] - '0') * 10 + (t[1] - '0') : 0;
  return day * 100 + hour;
}

}  // namespace spitfire
