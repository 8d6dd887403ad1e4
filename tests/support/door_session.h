// Starting the built door as a caller meets it, and reading its logs.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/testing/child_session.h"
#include "tests/support/door_fixture.h"

namespace tests {

// Seconds the tests wait for any one piece of output (sanitizer builds are slow).
constexpr int kWaitMs = 15000;
// The command prompt, and the line the door shows before a protocol takes
// over the line.
inline const std::string kPrompt = "Pelorin Command? ";
inline const std::string kAbortHint = "Hit <Ctrl-X> to abort...";

// Default texts of the fixture installation.
extern const char kMenuBbs[];
extern const char kMenuClr[];
extern const char kHelpText[];
extern const char kProtocolList[];

// A home with a numbered text table, menus, help, a protocol list, an empty
// configuration, a two-conference board and a remote DOOR.SYS.
void install_default_home(const DoorHome& home, const DoorSys& door = {});

struct StartOptions {
  std::vector<std::string> args;  // after the program name; default: the DOOR.SYS path
  std::vector<std::pair<std::string, std::string>> env;
  bool pty = false;
};

// Options with only a faster door clock (PELORIN_CLOCK_SCALE), or with
// arguments and environment.
StartOptions scaled(int scale);
StartOptions with_args(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {});

// Starts pelorin; fails the test when it cannot start.
std::unique_ptr<host::testing::ChildSession> start_door(const DoorHome& home, const StartOptions& options = {});

// Q at the command prompt; the run must then end normally.
void quit_door(host::testing::ChildSession& s);

// Runs a shell command as the caller's side of the line (the caller's sz or
// rz): standard input and output on line_fd, in dir. Its exit code, -1 when
// it did not run.
int run_on_line(int line_fd, const std::string& dir, const std::string& command);

// Waits until text appears in what a session on a pty drew after byte from
// of its output (the sysop terminal moves the cursor between cells, so
// escape sequences are taken out first); false after about 15 seconds.
bool wait_for_drawn(host::testing::ChildSession& s, const std::string& text, size_t from = 0);

// The first command prompt's text.
std::string command_prompt_text();

// Log lines of a file, line ends removed.
std::vector<std::string> log_lines(const std::string& path);

// The caller's output from the start to the first prompt, without colour,
// for a caller whose minutes used and left are given.
std::string startup_text(int used, int left, const std::string& menu);

}  // namespace tests
