// A door opened on a FakeLine for the transfer tests: a numbered text
// table, a configuration, HomeDir, WorkDir and a local directory, the
// caller's settings and protocol, and a child-program runner that records
// what it was asked to run.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/testing.h"
#include "host/line.h"
#include "host/testing/fake_env.h"
#include "host/testing/fake_line.h"
#include "host/testing/temp_dir.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "services/run_program.h"
#include "services/text_table.h"
#include "transfer/transfer.h"

namespace transfer::testing {

struct SpawnRecord {
  std::vector<std::string> argv;
  host::ChildStreams streams;
  int calls = 0;
  int exit_code = 0;
};

inline SpawnRecord& spawn_record() {
  static SpawnRecord r;
  return r;
}

inline int fake_spawn(const std::vector<std::string>& argv, const host::ChildStreams& streams, int*) {
  SpawnRecord& r = spawn_record();
  r.argv = argv;
  r.streams = streams;
  ++r.calls;
  return r.exit_code;
}

inline std::string door_sys(const std::string& com, const std::string& baud, int minutes) {
  std::vector<std::string> lines(52, "");
  lines[0] = com;
  lines[1] = baud;
  lines[3] = "1";
  lines[4] = "38400";
  lines[5] = "Y";
  lines[9] = "JOHN CALLER";
  lines[14] = "20";
  lines[18] = std::to_string(minutes);
  lines[19] = "NG";
  lines[20] = "23";
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

class TransferFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PELORIN_CONSOLE", "none", 1);
    std::string table;
    for (int i = 0; i < records::kTextCount; ++i)
      table += (i == 54 ? "Only %d minutes left" : "T" + std::to_string(i)) + "\r\n";
    home.write("PELTEXT.DAT", table);
    ASSERT_TRUE(services::load_text_table_from(home.file("PELTEXT.DAT").c_str()));
    configure("");
    run.home_dir = home.path();
    run.work_dir = work.path();
    spawn_record() = SpawnRecord{};
    fake_env.set_spawn(fake_spawn);
    fake_env.set_line(&line);
    doorio::door_set_service_thread(false);
  }

  void TearDown() override {
    if (doorio::door_is_open()) doorio::door_close();
    doorio::door_reset_for_testing();
    services::set_log_file("");
  }

  // BBSID MYBBS, LOCALDIR the local directory, LOG in HomeDir, plus extra lines.
  void configure(const std::string& extra) {
    records::config_defaults(config);
    records::parse_config_text(
        config, "BBSID=MYBBS\nLOCALDIR=" + local.path() + "\nLOG=" + home.file("PEL.LOG") + "\n" + extra);
    config.loaded = true;
    services::set_log_file(records::setting(config, records::kLog));
  }

  // Opens the door for a caller on COM1 at baud with minutes left; "Local"
  // makes a local session (whose keys still come from the fake line here).
  void open_door(const std::string& baud = "2400", int minutes = 60) {
    const bool local = baud == "Local";
    home.write("DOOR.SYS", door_sys("COM1:", local ? "2400" : baud, minutes));
    run.drop_path = home.file("DOOR.SYS");
    ASSERT_EQ(doorio::door_open(run.drop_path.c_str()), doorio::OpenResult::kOpened);
    if (local) {
      doorio::DoorSession& s = doorio::door_records().session;
      s.local_mode = 1;
      std::snprintf(s.baud_text, sizeof s.baud_text, "Local");
    }
    flush();
    line.output().clear();
  }

  // The transfer as the door hands it over: the open door's caller, the
  // configuration and directories above, and this test's protocol.
  TransferCall call() const {
    const doorio::DoorRecords door = doorio::door_records();
    return TransferCall{door.session, config, run, protocol, door.screen};
  }
  // Looks up settings' protocol_key in HomeDir's list, as start-up does.
  void load_protocol() {
    load_protocol_name(run, settings, protocol);
    load_protocol_commands(run, settings, protocol);
  }

  void type(const std::string& keys) { line.feed(keys); }
  void flush() {
    for (int i = 0; i < 50; ++i) doorio::door_service();
  }
  // What the caller has seen so far (and clears it).
  std::string seen() {
    flush();
    std::string out = line.output();
    line.output().clear();
    return out;
  }
  std::string log() const { return home.read("PEL.LOG"); }

  records::DoorConfig config;      // configure's
  records::RunState run;           // HomeDir home, WorkDir work
  records::UserSettings settings;  // the caller's protocol_key
  ProtocolState protocol;          // what belongs to it

  host::testing::TempDir home;
  host::testing::TempDir work;
  host::testing::TempDir local;
  host::FakeLine line;
  // The line above and the recording runner while the test runs.
  host::testing::FakeEnv fake_env;
  host::ScopedEnv fake_env_installed{&fake_env};
};

}  // namespace transfer::testing
