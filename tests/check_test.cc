// pelorin --check, --version and --help as the sysop runs them in the
// door's directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "host/testing/child_session.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

using host::testing::run_program_capture;
using host::testing::RunResult;

// Runs pelorin --check in the home directory of a sample board and reads its report line by line,
// where a line opens with ok, note or PROBLEM. The tests first establish that an intact board
// gives no PROBLEM and exit code 0, then break one thing at a time and expect the matching finding
// with exit code 1. Extra environment entries go after the board's own. The last test needs no
// board and runs the program directly for --version and --help.
RunResult run_check(const SampleBoard& b, const std::vector<std::string>& args,
                    std::vector<std::pair<std::string, std::string>> extra_env = {}) {
  std::vector<std::string> argv = {build_path("door/pelorin"), "--check"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto env = b.env();
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return run_program_capture(argv, {}, env, b.home());
}

// Gives the matching lines in their order, each ended by a newline, or an empty string when there
// are none; comparing with "" therefore means no such line.
std::string lines_starting(const std::string& out, const std::string& prefix) {
  std::string found;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    // A last line without a newline runs to the end of the output; start then passes the size and
    // the loop ends.
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    // compare cuts its range to the line, so a line shorter than the prefix is simply unequal and
    // needs no length check.
    if (line.compare(0, prefix.size(), prefix) == 0) found += line + "\n";
    start = end + 1;
  }
  return found;
}

// The text goes directly behind the last byte, so it forms a line of its own only if the file
// already ends with a line end.
void append(const std::string& path, const std::string& text) { write_file(path, read_file(path) + text); }

TEST(CheckCommandTest, TheSampleBoardHasNoProblems) {
  SampleBoard b;
  ASSERT_TRUE(b.ok());
  RunResult r = run_check(b, {b.local_door_sys()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(lines_starting(r.out, "PROBLEM"), "") << r.out;
  // Each thing start-up reads has its line, with where it lies on disk.
  for (const std::string& line : std::vector<std::string>{
           "ok       configuration: PELORIN.CNF -> " + b.home() + "PELORIN.CNF: readable",
           "ok       text table: PELTEXT.DAT -> " + b.home() + "PELTEXT.DAT: readable, 60 entries",
           "ok       SFMCONF.DAT: " + b.dir() + "gen/SFMCONF.DAT: readable, 6 conferences", "ok       conference 1 (",
           "ok       PACK1QWK: ", "ok       protocol \"(Z) Zmodem\" send: sz -> ",
           "ok       LOCALDIR: " + b.local_dir() + ": present, writable", "ok       CONFLIST.PEL: "}) {
    // The newline put before both strings ties the match to the start of a line and lets the first
    // line of the report match too. Several expected texts are only the beginning of their line.
    EXPECT_NE(("\n" + r.out).find("\n" + line), std::string::npos) << line << "\n" << r.out;
  }
  // 19 is the length of the expected sentence with its newline, so this must be the very end of
  // the report.
  EXPECT_EQ(r.out.substr(r.out.size() - 19), "No problems found.\n") << r.out;
}

TEST(CheckCommandTest, WithoutADropFileTheBoardIsNotChecked) {
  SampleBoard b;
  ASSERT_TRUE(b.ok());
  RunResult r = run_check(b, {});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("note     drop file: none named"), std::string::npos) << r.out;
  // The board does have this file, as the test above shows; without a drop file the report must
  // not mention it.
  EXPECT_EQ(r.out.find("SFMCONF.DAT"), std::string::npos) << r.out;
}

// Each broken setup gives its own finding line and exit code 1.
TEST(CheckCommandTest, BrokenSetupsAreFound) {
  // The expected line is a function because it may contain the board's temporary paths, which
  // exist only once the case's board is made.
  struct Case {
    const char* what;
    std::function<void(const SampleBoard&)> do_break;
    std::function<std::string(const SampleBoard&)> line;  // the start of the finding's line
  } cases[] = {
      {"no configuration", [](const SampleBoard& b) { std::filesystem::remove(b.home() + "PELORIN.CNF"); },
       [](const SampleBoard& b) {
         return "PROBLEM  configuration: PELORIN.CNF -> " + b.home() + "PELORIN.CNF: cannot be read";
       }},
      {"text line too long",
       [](const SampleBoard& b) {
         auto lines = log_lines(b.home() + "PELTEXT.DAT");
         // Index 2 is the third line of the table. The expected text stops at the arrow, so the
         // case checks that the table is reported, not which entry is at fault.
         lines[2] = std::string(79, 'x');
         std::string text;
         for (auto& l : lines) text += l + "\r\n";
         write_file(b.home() + "PELTEXT.DAT", text);
       },
       [](const SampleBoard&) { return std::string("PROBLEM  text table: PELTEXT.DAT -> "); }},
      {"format entry broken",
       [](const SampleBoard& b) {
         auto lines = log_lines(b.home() + "PELTEXT.DAT");
         // The report counts entries from 0 as the vector does, so index 49 is named entry 49. The
         // %s is a conversion, but not the integer one this entry must hold.
         lines[49] = "You were on for %s minutes";
         std::string text;
         for (auto& l : lines) text += l + "\r\n";
         write_file(b.home() + "PELTEXT.DAT", text);
       },
       [](const SampleBoard& b) {
         return "PROBLEM  text table entry 49: PELTEXT.DAT -> " + b.home() +
                "PELTEXT.DAT: must hold exactly one integer conversion (such as %d); it is shown unformatted: "
                "\"You were on for %s minutes\"";
       }},
      {"unmapped drive", [](const SampleBoard& b) { append(b.home() + "PELORIN.CNF", "LOCALDIR=Q:\\QWK\\\r\n"); },
       [](const SampleBoard&) {
         // Relies on the environment having no PELORIN_DRIVE_Q; with a mapping for Q: this finding
         // would not appear.
         return std::string("PROBLEM  PELORIN_DRIVE_Q: Q: -> (not found): not set; drive Q: is used by LOCALDIR");
       }},
      {"no SFUSERS.DAT", [](const SampleBoard& b) { std::filesystem::remove(b.dir() + "main/SFUSERS.DAT"); },
       [](const SampleBoard& b) { return "PROBLEM  SFUSERS.DAT: " + b.dir() + "main/SFUSERS.DAT: cannot be read"; }},
      {"a base without index", [](const SampleBoard& b) { std::filesystem::remove(b.msgs() + "SFMSG02.IDX"); },
       [](const SampleBoard&) { return std::string("PROBLEM  conference 2 ("); }},
      {"work dir impossible",
       [](const SampleBoard& b) { append(b.home() + "PELORIN.CNF", "WORKDIR=/proc/none/work\r\n"); },
       [](const SampleBoard&) {
         // No directory can be made under /proc, not even by root, so the case also holds where
         // the tests run with full rights.
         return std::string("PROBLEM  WORKDIR: /proc/none/work: missing, and its parent is not a writable directory");
       }},
      {"packer missing", [](const SampleBoard& b) { append(b.home() + "PELORIN.CNF", "PACK1QWK=nosuchzip -a\r\n"); },
       [](const SampleBoard&) {
         // The finding names the program alone, without its -a argument.
         return std::string("PROBLEM  PACK1QWK: nosuchzip -> (not found): program not found");
       }},
      {"protocol program missing",
       [](const SampleBoard& b) { append(b.home() + "PELXFER.DAT", "(X) Xmodem\r\nnosuchsx %F%\r\nrz -X\r\n"); },
       [](const SampleBoard&) {
         // The second appended line is the send command, and the finding names it by the title on
         // the line before.
         return std::string("PROBLEM  protocol \"(X) Xmodem\" send: nosuchsx -> (not found): program not found");
       }},
      {"welcome screen missing",
       [](const SampleBoard& b) { append(b.home() + "PELORIN.CNF", "WELCOME=HELLO.BBS\r\n"); },
       [](const SampleBoard& b) { return "PROBLEM  WELCOME: HELLO.BBS -> " + b.home() + "HELLO.BBS: missing"; }},
      {"short name too long", [](const SampleBoard& b) { append(b.home() + "CONFLIST.PEL", "Much_Too_Long_Name\r\n"); },
       [](const SampleBoard& b) {
         return "PROBLEM  CONFLIST.PEL line 7: " + b.home() +
                "CONFLIST.PEL: \"Much_Too_Long_Name\" is longer than 12 characters; the door uses \"Much_Too_Lon\"";
       }},
      {"no short names", [](const SampleBoard& b) { std::filesystem::remove(b.home() + "CONFLIST.PEL"); },
       [](const SampleBoard&) { return std::string("PROBLEM  CONFLIST.PEL: "); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for each case keeps one breakage from showing up in the next case's report.
    SampleBoard b;
    ASSERT_TRUE(b.ok());
    c.do_break(b);
    RunResult r = run_check(b, {b.local_door_sys()});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    const std::string problems = lines_starting(r.out, "PROBLEM");
    // The expected finding must be the first PROBLEM line. Others may follow, since one breakage
    // can have several effects.
    EXPECT_EQ(problems.compare(0, c.line(b).size(), c.line(b)), 0) << problems;
    // The number of findings is left open for the same reason.
    EXPECT_NE(r.out.find(" found.\n"), std::string::npos);
  }
}

TEST(CheckCommandTest, ADropFileOfAnotherKindIsRefused) {
  SampleBoard b;
  ASSERT_TRUE(b.ok());
  // The content is that of the board's valid DOOR.SYS, so only the file's name can be the cause of
  // the refusal.
  write_file(b.scratch() + "DORINFO1.DEF", read_file(b.local_door_sys()));
  RunResult r = run_check(b, {b.scratch() + "DORINFO1.DEF"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("PROBLEM  drop file: " + b.scratch() + "DORINFO1.DEF: not a DOOR.SYS"), std::string::npos)
      << r.out;
}

TEST(CheckCommandTest, VersionAndHelpPrintAndExitZero) {
  const std::string pelorin = build_path("door/pelorin");
  RunResult r = run_program_capture({pelorin, "--version"});
  EXPECT_EQ(r.exit_code, 0);
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // \xE1 and the 3 would be read as a single escape.
  EXPECT_EQ(r.out,
            "Pelorin v1.14\xE1"
            "3\n");  // a pipe gets the bytes as they are
  r = run_program_capture({pelorin, "--help"});
  EXPECT_EQ(r.exit_code, 0);
  // Only fragments of the help are compared, so the wording around them may change without
  // breaking this test.
  EXPECT_NE(r.out.find("pelorin DROPFILE [CONFIG.CNF] [EVENT]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pelorin --check [DOOR.SYS] [CONFIG.CNF]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PELORIN_DRIVE_"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("man pelorin"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tests
