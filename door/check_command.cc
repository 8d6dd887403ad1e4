#include "door/check_command.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "door/check.h"
#include "host/terminal_text.h"
#include "records/run_state.h"

namespace door {
namespace {

constexpr char kHelp[] =
    "usage: pelorin DROPFILE [CONFIG.CNF] [EVENT]   serve one caller (the BBS runs this)\n"
    "       pelorin --check [DOOR.SYS] [CONFIG.CNF] check the setup, run in the door's directory\n"
    "       pelorin --version | --help\n"
    "environment: PELORIN_COMn (the caller's line for COMn:), PELORIN_DRIVE_<letter>\n"
    "  (where a DOS drive lives), PELORIN_CONSOLE (the sysop's terminal), PATH\n"
    "manual: man pelorin, man pelorin.cnf, man areatag\n";

void print(const std::string& text) { host::write_terminal_text(STDOUT_FILENO, text); }

int check(int count, const char* const* args) {
  const std::vector<Finding> findings = check_setup(parse_check_arguments(count, args));
  std::string out;
  int problems = 0;
  for (const Finding& f : findings) {
    out += format_finding(f) + "\n";
    // Notes are not counted: a list holding only notes still ends with "No problems found." and
    // exit code 0.
    if (f.verdict == Verdict::kProblem) ++problems;
  }
  out += problems == 0 ? std::string("No problems found.\n")
                       : std::to_string(problems) + (problems == 1 ? " problem" : " problems") + " found.\n";
  print(out);
  return check_exit_code(findings);
}

}  // namespace

bool is_sysop_command(int count, const char* const* args) {
  if (count < 1) return false;
  const char* a = args[0];
  return std::strcmp(a, "--check") == 0 || std::strcmp(a, "--version") == 0 || std::strcmp(a, "--help") == 0;
}

int run_sysop_command(int count, const char* const* args) {
  if (std::strcmp(args[0], "--check") == 0) return check(count - 1, args + 1);
  print(std::string(records::kVersionText) + "\n");
  if (std::strcmp(args[0], "--help") == 0) print(kHelp);
  return 0;
}

}  // namespace door
