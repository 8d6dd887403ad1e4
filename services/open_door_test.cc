// Reporting and child programs while the door session is open.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/test_fixture.h"
#include "host/screen.h"
#include "records/config.h"
#include "services/report.h"
#include "services/run_program.h"

namespace services {
namespace {

class OpenDoorTest : public doorio::testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    records::config_defaults(config_);
    set_log_file("");
    set_caller_log_path(dir_.file("CALLERS.TMP"));
    ASSERT_EQ(open_remote(), doorio::OpenResult::kOpened);
    sent();
  }
  void TearDown() override {
    if (doorio::door_is_open()) doorio::door_close();
    set_caller_log_path("");
    DoorTest::TearDown();
  }
  records::DoorConfig config_;
  // A program run for the session the door opened, with WorkDir dir_ and
  // the drop file it was opened from.
  ProgramCall program() const {
    const doorio::DoorSession& s = doorio::door_records().session;
    return ProgramCall{
        .user_name = s.user_name, .port = s.port, .work_dir = dir_.path(), .drop_path = dir_.file("DOOR.SYS")};
  }
  std::string screen_text() {
    std::string all;
    for (int r = 0; r < host::kScreenRows; ++r) all += row(r) + "|";
    return all;
  }
};

TEST_F(OpenDoorTest, ReportErrorShowsLightRedAndLogs) {
  report_error("No Messages Found.");
  std::string out = sent();
  EXPECT_NE(out.find("\033["), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 20), "No Messages Found.\r\n");
  EXPECT_EQ(dir_.read("CALLERS.TMP"), "    No Messages Found.\r\n");
}

// What the spawn function saw.
struct Seen {
  bool door_open = true;
  std::vector<std::string> argv;
  host::ChildStreams streams;
} g_seen;

int fake_spawn(const std::vector<std::string>& argv, const host::ChildStreams& streams, int*) {
  g_seen.door_open = doorio::door_is_open();
  g_seen.argv = argv;
  g_seen.streams = streams;
  host::clock().sleep_ms(90'000);  // the program runs a minute and a half
  return 4;
}

TEST_F(OpenDoorTest, ChildRunsWithTheDoorClosedAndSilent) {
  doorio::door_set_normal_exit_message("  Returning to SPITFIRE . . .\n");
  env_.set_spawn(fake_spawn);
  EXPECT_EQ(run_command(config_, program(), "sh -c true", ProgramKind::kOther), 4);
  EXPECT_FALSE(g_seen.door_open);
  EXPECT_EQ(g_seen.streams.input_fd, -1);
  EXPECT_EQ(g_seen.streams.working_dir, "");
  EXPECT_EQ(g_seen.argv.size(), 3u);
  EXPECT_TRUE(doorio::door_is_open());  // opened again from the same drop file
  EXPECT_EQ(doorio::door_normal_exit_message(), "  Returning to SPITFIRE . . .\n");
  std::string out = sent();
  EXPECT_EQ(out.find("Returning"), std::string::npos) << out;  // closing showed the caller nothing
  std::string screen = screen_text();
  EXPECT_NE(screen.find("- Shelling in..."), std::string::npos) << screen;
}

TEST_F(OpenDoorTest, ProtocolRunsInWorkDir) {
  env_.set_spawn(fake_spawn);
  setenv("PELORIN_COM1", dir_.file("no-such-line").c_str(), 1);  // never a real port
  EXPECT_EQ(run_program(config_, program(), {"sh", "-c", "true"}, ProgramKind::kProtocol), 4);
  unsetenv("PELORIN_COM1");
  EXPECT_EQ(g_seen.streams.working_dir, dir_.path());
}

int quick_spawn(const std::vector<std::string>&, const host::ChildStreams&, int*) { return 0; }

// Around a child program the door closes and reopens the session and names
// the program on the local screen; the caller window comes back as it was,
// wherever the cursor stood, and the status rows are the reopened session's.
TEST_F(OpenDoorTest, KeptCallerWindowComesBackWholeWithCurrentStatusRows) {
  env_.set_spawn(quick_spawn);
  for (int cursor_row : {22, 5}) {
    SCOPED_TRACE(cursor_row);
    host::Screen& screen = doorio::door_records().screen;
    for (int r = 0; r <= 22; ++r) host::screen_write_at(screen, r, 0, "caller row " + std::to_string(r), 7);
    host::screen_write_at(screen, 23, 0, std::string(80, '~'), 0x70);  // a status drawn long ago
    host::screen_write_at(screen, 24, 0, std::string(79, '~'), 0x70);
    host::screen_set_cursor(screen, cursor_row, 14);
    std::vector<std::string> before;
    for (int r = 0; r <= 22; ++r) before.push_back(row(r));

    const KeptCallerWindow window(screen);
    EXPECT_EQ(run_command(config_, program(), "sh -c true"), 0);
    EXPECT_NE(screen_text().find("- Shelling in..."), std::string::npos) << "the run wrote on the window";
    window.restore();

    for (int r = 0; r <= 22; ++r) EXPECT_EQ(row(r), before[r]) << "row " << r;
    EXPECT_EQ(row(23).substr(0, 18), "1 (38400E) JOHN DO");
    EXPECT_EQ(row(24).find('~'), std::string::npos) << row(24);
    EXPECT_TRUE(screen.dirty);
  }
}

TEST_F(OpenDoorTest, ShellBannerOnTheLocalScreenOnly) {
  show_shell_banner("pelzip -a /w/NIGHTOWL.QWK /w/*.*");
  std::string out = sent();
  EXPECT_EQ(out.find("Shell"), std::string::npos) << out;
  EXPECT_NE(screen_text().find(" Shell: pelzip -a /w/NIGHTOWL.QWK /w/*.*"), std::string::npos);
}

}  // namespace
}  // namespace services
