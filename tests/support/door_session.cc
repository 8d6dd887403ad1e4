/*
 * Installs a default door home, starts the door as a child session and checks how it ends. A test
 * usually calls install_default_home, then start_door, exchanges text with the session, and
 * finishes with quit_door. The remaining helpers build the exact output to expect, search a
 * terminal's drawn text, read logs and run the caller's end of a transfer.
 */
#include "tests/support/door_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "host/process.h"

namespace tests {

const char kMenuBbs[] = "MENU (plain)\r\n  D)ownload  U)pload  G)oodbye\r\n";
const char kMenuClr[] = "\033[1;33mMENU (colour)\033[0m\r\n";
const char kHelpText[] = "HELP: D downloads, U uploads.\r\n";
const char kProtocolList[] = "(Z) Zmodem\r\nsz %F%\r\nrz\r\n";

void quit_door(host::testing::ChildSession& s) {
  ASSERT_TRUE(s.send("Q\r"));
  // Output is drained before waiting for the exit, since a child blocked on writing to a full line
  // would never finish.
  EXPECT_TRUE(s.read_to_eof(kWaitMs));
  EXPECT_EQ(s.wait_exit(kWaitMs), 0) << s.stderr_output();
}

void install_default_home(const DoorHome& home, const DoorSys& door) {
  // The other entries keep their "TEXT<n>" form; these two carry a %d for a number.
  home.write_numbered_text_table({
      {49, "You were online for %d minutes."},
      {50, "A packet of %d messages is waiting."},
  });
  home.write_home("PELMENU.BBS", kMenuBbs);
  home.write_home("PELMENU.CLR", kMenuClr);
  home.write_home("PELHELP.MAI", kHelpText);
  home.write_home("PELXFER.DAT", kProtocolList);
  home.write_config("");
  home.write_board(BoardSpec{});
  home.write_door_sys(door);
}

StartOptions scaled(int scale) {
  StartOptions o;
  o.env = {{"PELORIN_CLOCK_SCALE", std::to_string(scale)}};
  return o;
}

StartOptions with_args(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env) {
  StartOptions o;
  o.args = std::move(args);
  o.env = std::move(env);
  return o;
}

std::unique_ptr<host::testing::ChildSession> start_door(const DoorHome& home, const StartOptions& options) {
  std::vector<std::string> args = options.args;
  // An empty list means the DOOR.SYS path, so a run without any argument cannot be asked for here.
  if (args.empty()) args = {home.door_sys_path()};
  host::testing::ChildOptions o = home.door_options(args);
  for (const auto& e : options.env) o.env.push_back(e);
  if (options.pty) o.line = host::testing::ChildOptions::LineKind::kPty;
  auto session = std::make_unique<host::testing::ChildSession>();
  // A failed start is recorded but the session is still returned, so callers never get a null
  // pointer.
  EXPECT_TRUE(session->start(o)) << session->error();
  return session;
}

std::string command_prompt_text() { return "Pelorin Command? "; }

std::vector<std::string> log_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    // Removes a single CR before the line end. Blank lines are kept as empty strings, so positions
    // match the file.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string startup_text(int used, int left, const std::string& menu) {
  std::string backspaces;
  // "Initializing, Please Wait..." is 28 characters long, and each "\b \b" erases one of them. A
  // change to that text needs a new count.
  for (int i = 0; i < 28; ++i) backspaces += "\b \b";
  // The banner literal is split after \xE1 because a hex escape takes in every hex digit that
  // follows, and the "3" would become part of it.
  return std::string("\r\n\x0c") +
         "\r\n  Pelorin v1.14\xE1"
         "3\r\n  .QWK-Compatible Mail Door for SPITFIRE 3.x\n\r\n" +
         "Initializing, Please Wait..." + backspaces + "\r\n" + menu + "\r\n(" + std::to_string(used) + " used, " +
         std::to_string(left) + " min. left) Pelorin Command? ";
}

bool wait_for_drawn(host::testing::ChildSession& s, const std::string& text, size_t from) {
  // 75 rounds of 200 ms give the same 15 seconds as kWaitMs.
  for (int i = 0; i < 75; ++i) {
    // The offset counts raw bytes, before escape sequences are removed, and is clamped because
    // substr throws past the end. The whole tail is stripped again each round, so a sequence split
    // between two reads is still recognised.
    if (strip_ansi(s.output().substr(std::min(from, s.output().size()))).find(text) != std::string::npos) return true;
    s.read_for(200);
  }
  return false;
}

int run_on_line(int line_fd, const std::string& dir, const std::string& command) {
  host::ChildStreams streams;
  // The line carries both directions, so one descriptor serves as input and output.
  streams.input_fd = line_fd;
  streams.output_fd = line_fd;
  streams.working_dir = dir;
  int err = 0;
  return host::run_child({"/bin/sh", "-c", command}, streams, &err);
}

}  // namespace tests
