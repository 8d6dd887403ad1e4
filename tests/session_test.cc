// A caller's session with the built door: start-up, the menu and prompt,
// the simple commands, goodbye, the logs and the caller's record.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"

namespace tests {
namespace {

using host::testing::ChildSession;
using host::testing::run_program_capture;

const std::string kPrompt = "Pelorin Command? ";
const std::string kVersion = "Pelorin v1.14\xE1" "3";

// Either minute count, in case the clock passed a minute boundary.
bool starts_with_startup(const std::string& out, const std::string& menu, int minutes) {
  return out.rfind(startup_text(0, minutes, menu), 0) == 0 || out.rfind(startup_text(1, minutes - 1, menu), 0) == 0;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { install_default_home(home_); }
  std::string callers_log() const { return home_.gen_dir() + "CALLERS.TMP"; }

  DoorHome home_;
};

TEST(DoorCommandLine, NoArgumentGivesUsageAndCode1) {
  auto r = run_program_capture({build_path("door/pelorin")}, "", {{"PELORIN_CONSOLE", "none"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "\n" + kVersion + "\n.QWK-Compatible Mail Door for SPITFIRE 3.x\n\nRefer to documentation for correct syntax.\n");
  EXPECT_EQ(r.out, "");
}

TEST(DoorCommandLine, DropFileThatCannotBeOpenedGivesItsCode) {
  DoorHome home;
  home.write_file_bytes_for_test:;
}

}  // namespace
}  // namespace tests
