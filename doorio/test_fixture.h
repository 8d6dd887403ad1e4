// Shared set-up of the I/O layer tests: a FakeLine as the caller's line, a
// FakeClock, no service thread, no sysop terminal, and DOOR.SYS fixtures.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/testing.h"
#include "host/clock.h"
#include "host/line.h"
#include "host/screen.h"
#include "host/testing/fake_env.h"
#include "host/testing/fake_line.h"
#include "host/testing/temp_dir.h"

namespace doorio::testing {

// The lines of a complete DOOR.SYS (52 lines) of a remote caller on COM1.
inline std::vector<std::string> door_sys_lines() {
  return {
      "COM1:",
      "38400",
      "8",
      "1",
      "38400",
      "Y",
      "N",
      "Y",
      "Y",
      "JOHN DOE",
      "SPRINGFIELD, IL",
      "217 555-1234",
      "217 555-4321",
      "SECRET",
      "100",
      "42",
      "12-24-26",
      "3600",
      "60",
      "GR",
      "24",
      "N",
      "1,2,3",
      "1",
      "12-31-27",
      "5",
      "Z",
      "10",
      "20",
      "300",
      "1000",
      "01-01-70",
      "C:\\SF\\",
      "C:\\SF\\GEN\\",
      "THE SYSOP",
      "JOHNNY",
      "21:30",
      "Y",
      "Y",
      "Y",
      "7",
      "-5",
      "12-20-26",
      "19:30",
      "18:45",
      "0",
      "0",
      "1234",
      "5678",
      "Nice caller",
      "3",
      "7",
  };
}

inline std::string join_lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

// A modem: DTR changes are recorded, in their place among what it is sent,
// and do not end the connection.
class ModemLine : public host::FakeLine {
 public:
  void set_dtr(bool on) override { events.push_back(on ? "DTR+" : "DTR-"); }
  int write(const uint8_t* buf, int n) override {
    events.emplace_back(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return n;
  }
  // Everything written, with the DTR changes marked <DTR+> and <DTR->.
  std::string all() const {
    std::string s;
    for (const auto& e : events) s += e == "DTR-" || e == "DTR+" ? "<" + e + ">" : e;
    return s;
  }
  std::vector<std::string> events;
};

// Midnight, 1 Jan 2027, UTC.
constexpr time_t kStart = 1'798'761'600;

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PELORIN_CONSOLE", "none", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    env_.set_clock(&clock_);
    door_reset_for_testing();
    door_set_service_thread(false);
    env_.set_line(&line_);
  }
  void TearDown() override {
    door_reset_for_testing();
    door_set_service_thread(true);
  }

  // Writes a DOOR.SYS and opens the door on it.
  OpenResult open_with(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    dir_.write("DOOR.SYS", join_lines(lines, end));
    return door_open(dir_.file("DOOR.SYS").c_str());
  }
  OpenResult open_remote() { return open_with(door_sys_lines()); }
  OpenResult open_local() {
    auto lines = door_sys_lines();
    lines[0] = "COM0:";
    return open_with(lines);
  }

  // What reached the caller since the last call.
  std::string sent() {
    door_service();
    std::string out = line_.output();
    line_.output().clear();
    return out;
  }

  void advance_ms(int64_t ms) {
    clock_.advance(ms);
    door_service();
  }

  std::string row(int r) { return host::screen_row_text(host::screen(), r); }

  host::FakeClock clock_{kStart};
  host::FakeLine line_;
  host::testing::TempDir dir_;
  // The clock and the line above while the test runs.
  host::testing::FakeEnv env_;
  host::ScopedEnv env_installed_{&env_};
};

}  // namespace doorio::testing
