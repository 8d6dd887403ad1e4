/*
 * Runs child programs around a closed door session, copies or links files into place, and saves
 * and restores the caller's part of the local screen. A command line is split into words,
 * run_program closes the door, and spawn finds the program, sets up its streams and waits for the
 * exit code. The door is then reopened from the drop file before the time is charged. The file
 * functions are separate from this path and report through host::Status which side failed.
 */
#include "services/run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "doorio/doorio.h"
#include "doorio/local_screen.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/env.h"
#include "host/file.h"
#include "host/fs.h"
#include "host/line.h"
#include "host/path.h"
#include "host/screen.h"
#include "host/write_fault.h"
#include "records/config.h"
#include "records/run_state.h"
#include "services/report.h"

namespace services {
namespace {

// Gives the child's exit code, or -1 with *err saying why. An empty command is EINVAL and a
// program not found is ENOENT, both settled before the caller's line is opened.
int spawn(const ProgramCall& call, const std::vector<std::string>& argv, ProgramKind kind, int* err) {
  *err = 0;
  if (argv.empty() || argv[0].empty()) {
    *err = EINVAL;
    return -1;
  }
  std::string program = host::find_program(argv[0]);
  if (program.empty()) {
    *err = ENOENT;
    return -1;
  }
  host::ChildStreams streams;
  // Held until the child has ended, since the streams carry only its descriptors.
  std::unique_ptr<host::Line> line;
  if (kind == ProgramKind::kProtocol) {
    // The protocol talks to the caller itself, on the line the door let go of.
    streams.working_dir = call.work_dir;
    streams.ends_with_call = true;
    // Port 0 is a local caller with no line to hand over. A line that does not open leaves the
    // streams at their defaults, and the program is still started.
    if (call.port > 0) {
      std::string error;
      line = host::env().open_com_line(call.port, &error);
      if (line) {
        streams.input_fd = line->input_fd();
        streams.output_fd = line->output_fd();
        streams.relay = line->child_relay();  // a telnet line relays for the program
      }
    }
  }
  // argv has at least one element here, so begin() + 1 is valid.
  std::vector<std::string> args(argv.begin() + 1, argv.end());
  std::vector<std::string> child;
  child.push_back(program);
  // Wildcards are matched in the child's working directory, not the door's, so a protocol's
  // "*.QWK" finds the files in WorkDir.
  for (std::string& a : host::expand_wildcards(args, streams.working_dir)) child.push_back(std::move(a));
  int result = host::env().run_child(child, streams, err);
  if (line) line->restore();
  return result;
}

}  // namespace

// Only the space character separates, and quotes have no special meaning. With max_words 2, "a  b
// c" gives "a" and "b"; the rest is dropped, not joined to the last word.
std::vector<std::string> split_command(const std::string& command_line, size_t max_words) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command_line.size()) {
    while (i < command_line.size() && command_line[i] == ' ') ++i;
    if (i >= command_line.size()) break;
    size_t end = command_line.find(' ', i);
    if (end == std::string::npos) end = command_line.size();
    if (max_words != 0 && words.size() >= max_words) break;
    words.push_back(command_line.substr(i, end - i));
    i = end;
  }
  return words;
}

int charged_minutes(long elapsed_seconds) { return -static_cast<int>(elapsed_seconds / 60); }

ProgramCall program_call(const doorio::DoorSession& session, const records::RunState& run) {
  return ProgramCall{
      .user_name = session.user_name, .port = session.port, .work_dir = run.work_dir, .drop_path = run.drop_path};
}

int run_program(const records::DoorConfig& config, const ProgramCall& call, const std::vector<std::string>& argv,
                ProgramKind kind) {
  // Any non-empty SWAP value counts as set. It changes the wording on the console, not how the
  // program runs.
  const bool swap = records::setting(config, records::kSwap)[0] != '\0';
  std::string out = std::string(swap ? " Swapping" : "- Shelling") + " out for " + call.user_name + "\n";
  if (doorio::door_is_open()) doorio::door_set_color(11);
  local_console(out);

  // Closing the door for the child shows the caller nothing.
  // A copy: the message is cleared next, and put back afterwards.
  std::string normal_exit = doorio::door_normal_exit_message();  // NOLINT(performance-unnecessary-copy-initialization)
  doorio::door_set_normal_exit_message("");
  time_t start = host::clock().now();
  // Remembered so that a door already closed on entry is not opened on the way out.
  const bool was_open = doorio::door_is_open();
  if (was_open) doorio::door_close();

  int err = 0;
  int result = spawn(call, argv, kind, &err);
  if (result == -1) {
    // A program that is not there is named, so the sysop knows which.
    std::string what = host::error_text(err);
    if (err == ENOENT && !argv.empty()) what = argv[0] + ": " + what;
    host::console_print("* Error [" + std::to_string(err) + "] during spawn: " + what + "\n");
  }

  if (was_open) doorio::door_open(call.drop_path.c_str());
  // Charged after the reopen, so the adjustment reaches the new session, not the one just closed.
  // The time taken to close and reopen counts too: 150 seconds in all gives -2.
  doorio::door_adjust_time(charged_minutes(static_cast<long>(host::clock().now() - start)));
  doorio::door_set_normal_exit_message(normal_exit);
  local_console(swap ? " Swapping in...\r\n" : "- Shelling in...\r\n");
  return result;
}

int run_command(const records::DoorConfig& config, const ProgramCall& call, const std::string& command_line,
                ProgramKind kind) {
  // A blank command line becomes an empty argv, which spawn turns down with EINVAL, so the result
  // is -1.
  return run_program(config, call, split_command(command_line), kind);
}

host::Status copy_file(const std::string& source, const std::string& target, bool overwrite, bool /*shared*/,
                       host::Access access) {
  auto failed = [&](int err, bool target_side) { return host::Status::failed(err, target_side ? target : source); };
  // A copy onto itself would replace the source by an empty file.
  std::optional<std::string> from_path = host::resolve_path(source);
  // Resolved paths are compared, so two spellings of one file are caught as well.
  if (from_path && from_path == host::resolve_path(target)) return failed(EINVAL, true);
  host::File from;
  if (!from.open(source, host::OpenMode::kRead)) return failed(from.error(), false);
  // Checked early to spare a useless copy; overwrite goes to the rename as well, for a target that
  // appears meanwhile.
  if (!overwrite && host::file_exists(target)) return failed(EEXIST, true);

  host::File to;
  std::string temp;
  if (int err = host::create_beside(target, access, &to, &temp); err != 0) return failed(err, true);
  bool write_failed = false;
  int err = host::copy_contents(from, to, &write_failed);
  to.close();
  // A failed read is blamed on the source, a failed write on the target. Once the contents are
  // across, only the rename can fail, and that is the target's.
  bool target_side = write_failed;
  if (err == 0) {
    err = host::rename_into_place(temp, target, overwrite);
    target_side = true;
  }
  if (err == 0) return {};
  host::remove_file(temp);
  return failed(err, target_side);
}

host::Status store_file(const std::string& source, const std::string& target, bool overwrite, bool shared,
                        host::Access access) {
  // A simulated full disk covers written bytes only: a link would pass by it.
  std::optional<std::string> from_path = host::resolve_path(source);
  // When both paths resolve to the same file no link is tried, so copy_file gets to report EINVAL.
  const bool linkable = !host::write_fault_may_apply() && from_path && from_path != host::resolve_path(target) &&
                        host::mode_fits(source, access);
  if (linkable && host::link_into_place(source, target, overwrite) == 0) return {};
  // Any refusal (another file system, no links there, a name taken) is the
  // copy's to find and report.
  return copy_file(source, target, overwrite, shared, access);
}

// The bottom row is an index counted from 0, hence the + 1. Only a pointer to the screen is kept,
// so the screen must outlive this object.
KeptCallerWindow::KeptCallerWindow(host::Screen& screen) : screen_(&screen) {
  constexpr int kCallerRows = doorio::kCallerWindowBottom + 1;
  cells_.assign(&screen.cells[0][0], &screen.cells[0][0] + kCallerRows * host::kScreenCols);
}

void KeptCallerWindow::restore() const {
  std::copy(cells_.begin(), cells_.end(), &screen_->cells[0][0]);
  // The cells were written directly, so the screen has to be marked as changed here. The cursor is
  // left where it is.
  screen_->dirty = true;
}

void show_shell_banner(const std::string& command) {
  doorio::door_set_color(7);
  doorio::door_print_local(("\xfe Shell: " + command + "\r\n").c_str());
}

}  // namespace services
