/*
 * Runs the sampleboard tool to create a board in a temporary directory, then supplies the
 * environment and options for starting the door on it. Tests check ok() first, since a missing or
 * failed tool leaves it false.
 */
#include "tests/support/sample_board.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"

namespace tests {

SampleBoard::SampleBoard(bool keep_new_user_screen) {
  std::string tool = build_path("tools/sampleboard/sampleboard");
  if (!file_exists(tool)) return;
  auto r = host::testing::run_program_capture({tool, dir(), "--door-home", home(), "--conflist"});
  ok_ = r.exit_code == 0;
  // Most runs type no Enter after the new caller's screen.
  std::error_code ec;
  if (!keep_new_user_screen) std::filesystem::remove(home() + "NEWUSER", ec);
}

std::string SampleBoard::text(int n) const {
  auto lines = log_lines(home() + "PELTEXT.DAT");
  return n < static_cast<int>(lines.size()) ? lines[n] : "";
}

std::vector<std::pair<std::string, std::string>> SampleBoard::env() const {
  std::string path = build_path("tools/pelzip");
  const char* old = std::getenv("PATH");
  // The pelzip directory comes first, so the built archiver is found before an installed one,
  // while the rest of the path stays searchable.
  if (old) path += std::string(":") + old;
  return {{"PELORIN_COM1", "stdio"}, {"PELORIN_CONSOLE", "none"}, {"PATH", path}};
}

host::testing::ChildOptions SampleBoard::door_options(const std::vector<std::string>& args) const {
  return pelorin_options(home(), env(), args);
}

}  // namespace tests
