// File dates and the caller's last-packet stamps, in whole years.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "door/user_settings.h"
#include "host/testing/temp_dir.h"
#include "spitfire/file_stamp.h"

namespace spitfire {
namespace {

void set_mtime(const std::string& path, int year, int month, int day, int hour) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = 59;
  t.tm_isdst = -1;
  auto sys = std::chrono::system_clock::from_time_t(std::mktime(&t));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

TEST(FileStamp, YearMonthDayHourOfTheLocalTime) {
  host::testing::TempDir dir;
  dir.write("F.TXT", "x");
  set_mtime(dir.file("F.TXT"), 2026, 12, 20, 14);
  EXPECT_EQ(file_stamp(dir.file("F.TXT")), 2026122014L);
  set_mtime(dir.file("F.TXT"), 1999, 1, 2, 0);
  EXPECT_EQ(file_stamp(dir.file("F.TXT")), 1999010200L);
  EXPECT_EQ(file_stamp(dir.file("NONE.TXT")), 0);
}

TEST(FileStamp, LastPacketDayAndStamp) {
  door::UserSettings u;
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
    std::memcpy(u.last_packet_date, c.date, 6);
    std::memcpy(u.last_packet_time, c.time, 4);
    EXPECT_EQ(last_packet_day(u), c.day) << c.date;
    EXPECT_EQ(last_packet_stamp(u), c.stamp) << c.date << c.time;
  }
}

}  // namespace
}  // namespace spitfire
