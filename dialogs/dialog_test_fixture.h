// A door opened on a FakeLine (remote caller on COM1, no colour) for the
// dialog tests: FakeClock, numbered text table, configuration, HomeDir and
// WorkDir (run_), a message-base folder and its conference table (table_),
// and the caller's settings and protocol (settings_, protocol_) to hand the dialogs. Keys are typed ahead with type();
// an input that runs dry ends the session through the keyboard time-out.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/testing.h"
#include "host/clock.h"
#include "host/line.h"
#include "host/testing/fake_env.h"
#include "host/testing/fake_line.h"
#include "host/testing/le_bytes.h"
#include "host/testing/temp_dir.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "services/text_table_test_fixture.h"
#include "spitfire/conference_table.h"
#include "transfer/transfer.h"

namespace dialogs::testing {

constexpr int kCallerRecord = 2;

using host::testing::get32;
using host::testing::le32;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PELORIN_CONSOLE", "none", 1);
    ::setenv("TZ", "UTC", 1);
    tzset();
    env_.set_clock(&clock_);
    doorio::door_reset_for_testing();
    doorio::door_set_service_thread(false);
    env_.set_line(&line_);

    std::filesystem::create_directories(home_.file("work"));
    std::filesystem::create_directories(home_.file("main"));
    std::filesystem::create_directories(home_.file("msgs"));
    ASSERT_TRUE(services::testing::load_numbered_text_table(home_.path()));
    configure("");
    run_ = records::RunState{};
    run_.home_dir = home_.path();
    run_.work_dir = home_.file("work/");
    protocol_ = transfer::ProtocolState{};
    spitfire::ConferenceTable& t = table_;
    t = spitfire::ConferenceTable{};
    t.message_base_prefix = home_.file("msgs/SFMSG");
    t.caller_record = kCallerRecord;
    t.loaded = true;
  }

  void TearDown() override {
    if (doorio::door_is_open()) doorio::door_close();
    doorio::door_reset_for_testing();
    doorio::door_set_service_thread(true);
    services::set_log_file("");
  }

  // BBSID MYBBS, LOG in HomeDir, plus the lines given.
  void configure(const std::string& extra) {
    records::config_defaults(config_);
    records::parse_config_text(config_, "BBSID=MYBBS\nLOG=" + home_.file("PEL.LOG") + "\n" + extra);
    config_.loaded = true;
    services::set_log_file(records::setting(config_, records::kLog));
  }

  // Opens the door for JOHN CALLER (record 2) on COM1; colour adds GR and ANSI.
  void open_door(bool colour = false) {
    std::vector<std::string> lines(52, "");
    lines[0] = "COM1:";
    lines[1] = "2400";
    lines[3] = "1";
    lines[4] = "38400";
    lines[5] = "Y";
    lines[9] = "JOHN CALLER";
    lines[14] = "20";
    lines[18] = "60";
    lines[19] = colour ? "GR" : "NG";
    lines[20] = "23";
    lines[25] = std::to_string(kCallerRecord);
    lines[32] = home_.file("main/");
    lines[38] = colour ? "Y" : "N";
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    home_.write("DOOR.SYS", text);
    run_.drop_path = home_.file("DOOR.SYS");
    ASSERT_EQ(doorio::door_open(run_.drop_path.c_str()), doorio::OpenResult::kOpened);
    seen();
  }

  void type(const std::string& keys) { line_.feed(keys); }
  // What the caller has seen since the last call.
  std::string seen() {
    for (int i = 0; i < 50; ++i) doorio::door_service();
    std::string out = line_.output();
    line_.output().clear();
    return out;
  }

  static size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  records::DoorConfig config_;
  records::RunState run_;
  spitfire::ConferenceTable table_;
  records::UserSettings settings_;
  transfer::ProtocolState protocol_;
  host::FakeClock clock_{1'798'761'600};
  host::FakeLine line_;
  host::testing::TempDir home_;
  // The clock and the line above while the test runs.
  host::testing::FakeEnv env_;
  host::ScopedEnv env_installed_{&env_};
};

}  // namespace dialogs::testing
