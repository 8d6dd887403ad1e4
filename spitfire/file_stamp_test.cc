// File dates and the caller's last-packet stamps, in whole years.
#include "spitfire/file_stamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/testing/file_time.h"
#include "host/testing/temp_dir.h"
#include "records/user_settings.h"

namespace spitfire {
namespace {

using host::testing::set_mtime;

TEST(FileStamp, YearMonthDayHourOfTheLocalTime) {
  host::testing::TempDir dir;
  dir.write("F.TXT", "x");
  // Minute 59 shows that minutes are dropped, not rounded: 14:59 stays hour 14.
  set_mtime(dir.file("F.TXT"), 2026, 12, 20, 14, 59);
  EXPECT_EQ(file_stamp(dir.file("F.TXT")).value, 2026122014L);
  // January and hour 0 check both ends of the packing: tm_mon is 0 here and must give 01, and the
  // hour must still fill its two digits as 00.
  set_mtime(dir.file("F.TXT"), 1999, 1, 2, 0, 59);
  EXPECT_EQ(file_stamp(dir.file("F.TXT")).value, 1999010200L);
  EXPECT_EQ(file_stamp(dir.file("F.TXT")).failure, StampFailure::kNone);
  const FileStamp none = file_stamp(dir.file("NONE.TXT"));
  EXPECT_EQ(none.value, 0);
  EXPECT_EQ(none.failure, StampFailure::kUnopened);
  EXPECT_STREQ(stamp_failure_text(none.failure), "Unable to check file date.\n");
}

TEST(FileStamp, LastPacketDayAndStamp) {
  records::UserSettings u;
  // Years 26 and 00 land in the 2000s and 99 in the 1900s. The blank date has a valid time, so a
  // stamp of 0 proves the hour is not added alone.
  const struct {
    const char* date;
    const char* time;
    long day, stamp;
  } cases[] = {
      {"261220", "1030", 20261220, 2026122010},
      {"991231", "2359", 19991231, 1999123123},
      {"000101", "xx00", 20000101, 2000010100},
      {"      ", "1030", 0, 0},  // never a packet: everything is new
  };
  for (const auto& c : cases) {
    // The fields are fixed-width without a terminator, so exactly six and four characters are
    // copied.
    std::memcpy(u.last_packet_date, c.date, 6);
    std::memcpy(u.last_packet_time, c.time, 4);
    EXPECT_EQ(last_packet_day(u), c.day) << c.date;
    EXPECT_EQ(last_packet_stamp(u), c.stamp) << c.date << c.time;
  }
}

}  // namespace
}  // namespace spitfire
