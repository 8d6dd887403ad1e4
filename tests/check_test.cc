// pelorin --check, --version and --help as the sysop runs them in the
// door's directory.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "host/testing/child_session.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

using host::testing::run_program_capture;
using host::testing::RunResult;

// Runs the built door with --check first and the caller's arguments after it, under the
// environment the board supplies. The drop file, when a test gives one, is therefore the first
// argument after the switch, which is the order the help text shows.
RunResult run_check(const SampleBoard& b, const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
  std::vector<std::string> argv = {build_path("door/pelorin"), "--check"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto env = b.env();
  for (const auto& extra : extra_env) {
    // The old entry goes before the new one is added, so an extra setting replaces the board's
    // own. With two entries of one name, which value the child sees would depend on how it
    // searches its environment.
    std::erase_if(env, [&](const auto& e) { return e.first == extra.first; });
    env.push_back(extra);
  }
  return run_program_capture(argv, {}, env, b.home());
}

// Collects the whole lines that begin with the prefix, each ended by a newline, so that comparing
// with "" tests that there are none. From "ok a\nPROBLEM b" and "PROBLEM" it gives "PROBLEM b\n":
// a last line without its newline counts too.
std::string lines_starting(const std::string& out, const std::string& prefix) {
  std::string found;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    // A line shorter than the prefix compares unequal and is passed over; starting at position 0
    // keeps compare from throwing, even on an empty line.
    if (line.compare(0, prefix.size(), prefix) == 0) found += line + "\n";
    // When no newline was left, end is out.size(), so start moves one past it and the loop stops.
    start = end + 1;
  }
  return found;
}

// Rewrites the file as its old text plus the new. The old text has to end with a line end, or the
// first added setting would run into the last line; the added text brings its own CRLF.
void append(const std::string& path, const std::string& text) { write_file(path, read_file(path) + text); }

// A file made read-only for everyone, root too, by a read-only bind mount
// of itself; ok() is false where the machine refuses the mount.
class ReadOnlyFile {
 public:
  // The path must already exist, since a bind mount needs a target. It takes two calls because
  // Linux ignores MS_RDONLY on the call that makes the bind; only the remount, limited by MS_BIND
  // to this one mount, turns it read-only.
  explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
    if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    // Set before the remount is tried, so the destructor takes the bind mount away even when
    // making it read-only fails and ok_ stays false.
    mounted_ = true;
    ok_ = ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyFile() {
    // MNT_DETACH lets the unmount go through even if something still has the file open. Until it
    // is done, the file cannot be deleted through this path, because it is a mount point.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  // The object owns one mount; a copy would unmount the same path a second time.
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool mounted_ = false;
  bool ok_ = false;
};

// Gives the first keep lines as text with CRLF ends and leaves the file alone; the caller writes
// the result back. keep must not exceed the number of lines, because resize would fill up with
// empty ones.
std::string door_sys_cut(const std::string& path, size_t keep) {
  auto lines = log_lines(path);
  lines.resize(keep);
  std::string text;
  for (auto& l : lines) text += l + "\r\n";
  return text;
}

// Right after an append of one line this is also the number of that line, which is how the case of
// the cut setting knows the line the finding must name.
int line_count(const std::string& path) { return static_cast<int>(log_lines(path).size()); }

// The base the broken cases stand on: the untouched board gives no PROBLEM line, so a finding in
// BrokenSetupsAreFound comes from what that case changed.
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
    // A newline is put before both the output and the wanted text, so the match must begin at the
    // start of a line and the very first line of output can match as well.
    EXPECT_NE(("\n" + r.out).find("\n" + line), std::string::npos) << line << "\n" << r.out;
  }
  // "No problems found.\n" is 19 characters long, so this compares the very end of the output:
  // nothing may follow the summary.
  EXPECT_EQ(r.out.substr(r.out.size() - 19), "No problems found.\n") << r.out;
}

TEST(CheckCommandTest, WithoutADropFileTheBoardIsNotChecked) {
  SampleBoard b;
  ASSERT_TRUE(b.ok());
  RunResult r = run_check(b, {});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("note     drop file: none named"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SFMCONF.DAT"), std::string::npos) << r.out;
}

// Each broken setup gives its own finding line and exit code 1.
TEST(CheckCommandTest, BrokenSetupsAreFound) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  // The functions take the board because its paths are known only once the case has made one.
  // Order matters: do_break runs, then read_only is mounted, then the check runs, and only then is
  // line called, so it may read the changed files. The last three fields go by position: to name a
  // read_only file, a case must also write out env and remote.
  struct Case {
    const char* what;
    std::function<void(const SampleBoard&)> do_break;
    std::function<std::string(const SampleBoard&)> line;  // the start of the finding's line
    // Added to the board's environment, replacing entries of the same name. A value that begins
    // with "@scratch@" gets the scratch directory put in its place by the loop below, since this
    // table is built before any board exists.
    Env env = {};
    bool remote = false;              // the COM1: drop file in place of the local one
    const char* read_only = nullptr;  // a file below the board made read-only
  } cases[] = {
      {"no configuration", [](const SampleBoard& b) { std::filesystem::remove(b.home() + "PELORIN.CNF"); },
       [](const SampleBoard& b) {
         return "PROBLEM  configuration: PELORIN.CNF -> " + b.home() + "PELORIN.CNF: cannot be read";
       }},
      {"text line too long",
       [](const SampleBoard& b) {
         auto lines = log_lines(b.home() + "PELTEXT.DAT");
         // Index 2 is the third line of the file. The expected text stops before the path, so this
         // case fixes that the text table is reported but not the wording of the reason.
         lines[2] = std::string(79, 'x');
         std::string text;
         for (auto& l : lines) text += l + "\r\n";
         write_file(b.home() + "PELTEXT.DAT", text);
       },
       [](const SampleBoard&) { return std::string("PROBLEM  text table: PELTEXT.DAT -> "); }},
      {"format entry broken",
       [](const SampleBoard& b) {
         auto lines = log_lines(b.home() + "PELTEXT.DAT");
         // The finding calls this entry 49, the same as the index: entries are counted from 0, so
         // it is the fiftieth line. The %s stands where an integer conversion is required.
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
         return std::string("PROBLEM  PELORIN_DRIVE_Q: Q: -> (not found): not set; drive Q: is used by LOCALDIR");
       }},
      {"no SFUSERS.DAT", [](const SampleBoard& b) { std::filesystem::remove(b.dir() + "main/SFUSERS.DAT"); },
       [](const SampleBoard& b) { return "PROBLEM  SFUSERS.DAT: " + b.dir() + "main/SFUSERS.DAT: cannot be read"; }},
      {"a base without index", [](const SampleBoard& b) { std::filesystem::remove(b.msgs() + "SFMSG02.IDX"); },
       [](const SampleBoard&) { return std::string("PROBLEM  conference 2 ("); }},
      {"work dir impossible",
       [](const SampleBoard& b) { append(b.home() + "PELORIN.CNF", "WORKDIR=/proc/none/work\r\n"); },
       [](const SampleBoard&) {
         // Nobody can create a directory under /proc, root included, so this holds whichever user
         // runs the tests.
         return std::string("PROBLEM  WORKDIR: /proc/none/work: missing, and its parent is not a writable directory");
       }},
      {"packer missing", [](const SampleBoard& b) { append(b.home() + "PELORIN.CNF", "PACK1QWK=nosuchzip -a\r\n"); },
       [](const SampleBoard&) {
         return std::string("PROBLEM  PACK1QWK: nosuchzip -> (not found): program not found");
       }},
      {"protocol program missing",
       [](const SampleBoard& b) { append(b.home() + "PELXFER.DAT", "(X) Xmodem\r\nnosuchsx %F%\r\nrz -X\r\n"); },
       [](const SampleBoard&) {
         // The appended entry has three lines: the name, then two commands. The finding is about
         // the first command, the one for sending.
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
      {"work dir names a file",
       [](const SampleBoard& b) {
         // The path exists but as a plain file, which is a different finding from the missing
         // directory in the case before.
         write_file(b.scratch() + "WORK", "a file\r\n");
         append(b.home() + "PELORIN.CNF", "WORKDIR=" + b.scratch() + "WORK\r\n");
       },
       [](const SampleBoard& b) {
         return "PROBLEM  WORKDIR: " + b.scratch() +
                "WORK: a file, not a directory: the door cannot make its work directory there (entry 37, fatal "
                "error 17)";
       }},
      {"empty protocol list", [](const SampleBoard& b) { write_file(b.home() + "PELXFER.DAT", ""); },
       [](const SampleBoard& b) {
         return "PROBLEM  protocol list: " + b.home() +
                "PELXFER.DAT: holds no protocol: callers can neither download nor upload";
       }},
      {"line that cannot be opened",
       [](const SampleBoard&) {},
       [](const SampleBoard&) {
         // Nothing on the board is changed here: the fault is only in PELORIN_COM1, and remote is
         // true so that the COM1: drop file is used, for which that line matters.
         return std::string(
             "PROBLEM  PELORIN_COM1: /dev/no-such-tty: cannot be opened (No such file or directory); the door "
             "cannot open the caller's line (code 9)");
       },
       {{"PELORIN_COM1", "/dev/no-such-tty"}},
       true},
      {"line of no form",
       [](const SampleBoard&) {},
       [](const SampleBoard&) {
         // After "telnet:" only fd:N is accepted, so this is refused for its form, before any
         // question of whether the line opens.
         return std::string("PROBLEM  PELORIN_COM1: telnet:stdio: not a form the door takes (telnet, telnet:fd:N)");
       },
       {{"PELORIN_COM1", "telnet:stdio"}},
       true},
      {"descriptor of no number",
       [](const SampleBoard&) {},
       [](const SampleBoard&) {
         return std::string("PROBLEM  PELORIN_COM1: fd:one: \"fd:one\" names no descriptor (fd:N, N a number)");
       },
       {{"PELORIN_COM1", "fd:one"}},
       true},
      {"log that is a directory",
       [](const SampleBoard& b) {
         // The directory must be there before the check runs, so that LOG names something that
         // exists but is not a file.
         std::filesystem::create_directory(b.home() + "LOGS");
         append(b.home() + "PELORIN.CNF", "LOG=LOGS\r\n");
       },
       [](const SampleBoard& b) {
         return "PROBLEM  LOG: LOGS -> " + b.home() + "LOGS: a directory, not a file; every log line is lost";
       }},
      {"caller log read-only",
       [](const SampleBoard& b) { write_file(b.callers_log(), ""); },
       [](const SampleBoard& b) {
         // do_break writes an empty log first because the bind mount needs an existing file.
         // "gen/CALLERS.TMP" below the board's directory has to be the same file as callers_log().
         return "PROBLEM  log (LOG unset: the BBS's CALLERS.TMP): " + b.callers_log() +
                ": cannot be written (Read-only file system); every log line is lost";
       },
       {},
       false,
       "gen/CALLERS.TMP"},
      {"user file read-only",
       [](const SampleBoard& b) { write_file(b.home() + "USERS.PEL", ""); },
       [](const SampleBoard& b) {
         return "PROBLEM  USERS.PEL: " + b.home() +
                "USERS.PEL: cannot be written (Read-only file system); the door stops at start (entry 29 or 30)";
       },
       {},
       false,
       "home/USERS.PEL"},
      {"message base read-only",
       [](const SampleBoard&) {},
       [](const SampleBoard& b) {
         // do_break is empty because the base already exists; the mount alone breaks it. The
         // expected path keeps "../msgs/" joined to the home directory as it stands, not
         // shortened.
         return "PROBLEM  conference 3 (FidoNet International Echo): ../msgs/SFMSG03.DAT -> " + b.home() +
                "../msgs/SFMSG03.DAT: cannot be written (Read-only file system); replies to it are not posted (entry "
                "26)";
       },
       {},
       false,
       "msgs/SFMSG03.DAT"},
      {"last-read file read-only",
       [](const SampleBoard&) {},
       [](const SampleBoard& b) {
         return "PROBLEM  conference 1 (Main Board): ../msgs/SFMSG01.LMR -> " + b.home() +
                "../msgs/SFMSG01.LMR: cannot be written (Read-only file system); the callers' last-read pointers are "
                "not "
                "kept (entry 14)";
       },
       {},
       false,
       "msgs/SFMSG01.LMR"},
      {"last-read file missing", [](const SampleBoard& b) { std::filesystem::remove(b.msgs() + "SFMSG02.LMR"); },
       [](const SampleBoard& b) {
         // Only the .LMR is removed, yet the path in the finding is that of the .PTR file, with
         // the missing extension named in the text.
         return "PROBLEM  conference 2 (Sysop Lounge): ../msgs/SFMSG02.PTR -> " + b.home() +
                "../msgs/SFMSG02.PTR: message base incomplete, missing .LMR: the callers' last-read pointers are not "
                "read "
                "or kept (entries 12, 14)";
       }},
      {"sysop terminal no terminal",
       [](const SampleBoard& b) { write_file(b.scratch() + "console", ""); },
       [](const SampleBoard& b) {
         // A plain file opens without trouble, so this finding depends on a test for a terminal
         // and not on the open failing.
         return "PROBLEM  PELORIN_CONSOLE: " + b.scratch() +
                "console: is not a terminal; the sysop sees nothing of the call and has no keys";
       },
       {{"PELORIN_CONSOLE", "@scratch@console"}}},
      {"empty drop file", [](const SampleBoard& b) { write_file(b.local_door_sys(), ""); },
       [](const SampleBoard& b) {
         return "PROBLEM  drop file: " + b.local_door_sys() + ": DOOR.SYS is empty: the door refuses it (code 2)";
       }},
      {"cut drop file",
       [](const SampleBoard& b) { write_file(b.local_door_sys(), door_sys_cut(b.local_door_sys(), 20)); },
       [](const SampleBoard& b) {
         return "PROBLEM  drop file: " + b.local_door_sys() +
                ": ends after line 20 of 52 (31 in the short form): the user record number (line 26) and the "
                "BBS's directories are missing";
       }},
      {"drop file without a name",
       [](const SampleBoard& b) {
         auto lines = log_lines(b.local_door_sys());
         lines[9] = "";
         std::string text;
         for (auto& l : lines) text += l + "\r\n";
         write_file(b.local_door_sys(), text);
       },
       [](const SampleBoard& b) {
         return "PROBLEM  drop file: " + b.local_door_sys() +
                ": DOOR.SYS line 10 holds no caller name: the door refuses it (code 2)";
       }},
      {"name longer than its field",
       [](const SampleBoard& b) {
         auto lines = log_lines(b.local_door_sys());
         // This name has 29 characters against the 25 the field holds.
         lines[9] = "Bartholomew Fitzgerald-Smythe";
         std::string text;
         for (auto& l : lines) text += l + "\r\n";
         write_file(b.local_door_sys(), text);
       },
       [](const SampleBoard& b) {
         return "PROBLEM  drop file: " + b.local_door_sys() +
                ": DOOR.SYS line 10 (caller name) is longer than 25 characters: Bartholomew Fitzgerald-Smythe: the "
                "door "
                "refuses it (code 2)";
       }},
      {"setting cut to its field",
       [](const SampleBoard& b) {
         // 9 characters of "/srv/bbs/", 50 of q and the closing slash make 60. The door keeps 59,
         // so only the slash is lost, and the value quoted in the finding ends in q.
         append(b.home() + "PELORIN.CNF", "LOCALDIR=/srv/bbs/" + std::string(50, 'q') + "/\r\n");
       },
       [](const SampleBoard& b) {
         return "PROBLEM  PELORIN.CNF line " + std::to_string(line_count(b.home() + "PELORIN.CNF")) +
                " (LOCALDIR): PELORIN.CNF -> " + b.home() +
                "PELORIN.CNF: the value has 60 characters, the door keeps 59: \"/srv/bbs/" + std::string(50, 'q') +
                "\"";
       }},
      {"unpacker that fails", [](const SampleBoard& b) { append(b.home() + "PELORIN.CNF", "PACK1REP=unzip -qq\r\n"); },
       [](const SampleBoard&) {
         // unzip itself is found and starts; the fault shows only when the check really tries the
         // command. Exit code 11 is what unzip gives when no files match, so the text depends on
         // Info-ZIP's unzip being installed.
         return std::string(
             "PROBLEM  PACK1REP tried (\"unzip -qq\"): failed (exit code 11): no reply packet can be taken");
       }},
      {"packer that stores folders",
       [](const SampleBoard& b) { append(b.home() + "PELORIN.CNF", "PACK1QWK=zip -q\r\n"); },
       [](const SampleBoard&) {
         // Without -j, zip stores each file with its path. The command succeeds, so the finding
         // has to come from looking at the names inside the archive.
         return std::string(
             "PROBLEM  PACK1QWK tried (\"zip -q\"): stores folder names in the archive (...PELCHECK/CHECK1.TXT): "
             "readers find no packet files (Info-ZIP zip needs -j)");
       }},
      {"packer that wants an answer",
       [](const SampleBoard& b) {
         // The script ends with 3 only if read meets the end of its input; given an answer it
         // would end with 0. Expecting exit code 3 thus proves that the trial gives the packer no
         // input and does not hang on its question.
         write_file(b.scratch() + "askzip", "#!/bin/sh\nprintf 'Overwrite? [y/n] '\nread answer || exit 3\n");
         // The file was written as plain text; without the execute bit the case would not get as
         // far as running the script.
         std::filesystem::permissions(b.scratch() + "askzip", std::filesystem::perms::owner_all);
         append(b.home() + "PELORIN.CNF", "PACK1QWK=" + b.scratch() + "askzip\r\n");
       },
       [](const SampleBoard& b) {
         return "PROBLEM  PACK1QWK tried (\"" + b.scratch() + "askzip\"): failed (exit code 3): no packet can be made";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh board for each case, so one broken setup cannot add findings to the next.
    SampleBoard b;
    ASSERT_TRUE(b.ok());
    c.do_break(b);
    // Declared after the board, so it is destroyed first: the mount is gone before the board's
    // destructor runs, also on the continue below. It is made after do_break, which may have to
    // create the file it covers.
    std::unique_ptr<ReadOnlyFile> read_only;
    if (c.read_only != nullptr) {
      read_only = std::make_unique<ReadOnlyFile>(b.dir() + c.read_only);
      // Mounting needs rights that many machines and containers do not give. The case is then left
      // out with a message, and the remaining cases still run.
      if (!read_only->ok()) {
        std::cout << "[ skipped  ] " << c.what << ": no read-only bind mount here\n";
        continue;
      }
    }
    // A copy, because the table is const and the placeholder is replaced in place. "@scratch@" has
    // 9 characters, so "@scratch@console" becomes the scratch directory followed by "console".
    Env env = c.env;
    for (auto& [name, value] : env) {
      if (value.rfind("@scratch@", 0) == 0) value = b.scratch() + value.substr(9);
    }
    RunResult r = run_check(b, {c.remote ? b.remote_door_sys() : b.local_door_sys()}, env);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    const std::string expected = c.line(b);
    // The search is limited to PROBLEM lines and anchored at a line start. Further problems are
    // allowed beside the expected one, since one broken setting can lead to several findings.
    const std::string problems = lines_starting(r.out, "PROBLEM");
    EXPECT_NE(("\n" + problems).find("\n" + expected), std::string::npos) << expected << "\n" << problems;
    EXPECT_NE(r.out.find(" found.\n"), std::string::npos);
  }
}

// The door's files as shipped, copied into the home of a board that has
// its CONFLIST.PEL: nothing left for the sysop to mend before the first
// caller; a news file not yet written is worth a note only.
TEST(CheckCommandTest, TheShippedFilesPassOnAFreshInstall) {
  SampleBoard b;
  ASSERT_TRUE(b.ok());
  // Copies over the sample's files of the same names, while files that data does not have, such as
  // the board's CONFLIST.PEL, stay. copy_file takes regular files only, so data must not hold a
  // directory.
  for (const auto& e : std::filesystem::directory_iterator(source_path("data"))) {
    std::filesystem::copy_file(e.path(), b.home() + e.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  RunResult r = run_check(b, {b.remote_door_sys()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(lines_starting(r.out, "PROBLEM"), "") << r.out;
  // The missing NEWS file must appear as a note while the exit code above stays 0. The "tried"
  // lines show that the shipped packer commands were really run, not just looked up.
  for (const std::string& line :
       std::vector<std::string>{"ok       WELCOME: WELCOME.BBS -> " + b.home() + "WELCOME.BBS: present",
                                "ok       GOODBYE: GOODBYE.BBS -> " + b.home() + "GOODBYE.BBS: present",
                                "note     NEWS: PELNEWS -> " + b.home() + "PELNEWS: missing",
                                "ok       PACK1QWK tried (\"pelzip -a\"): packed two files",
                                "ok       PACK2QWK tried (\"zip -j -q\"): packed two files",
                                "ok       PACK2REP tried (\"pelzip -x\"): unpacked them"}) {
    EXPECT_NE(("\n" + r.out).find("\n" + line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST(CheckCommandTest, ADropFileOfAnotherKindIsRefused) {
  SampleBoard b;
  ASSERT_TRUE(b.ok());
  // The content is a good DOOR.SYS taken from the board; only the file name is different, so the
  // refusal can rest on nothing but the name.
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
  // The literal is split because a hex escape takes in every hex digit that follows: "\xE13" would
  // be read as one number too large for a char.
  EXPECT_EQ(r.out,
            "Pelorin v1.14\xE1"
            "3\n");  // a pipe gets the bytes as they are
  r = run_program_capture({pelorin, "--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("pelorin DROPFILE [CONFIG.CNF] [EVENT]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pelorin --check [DOOR.SYS] [CONFIG.CNF]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PELORIN_DRIVE_"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("man pelorin"), std::string::npos) << r.out;
}

// On a terminal the version's E1h is shown as its character, whether or not
// the machine has the locale the terminal's name asks for.
TEST(CheckCommandTest, VersionOnAUtf8TerminalShowsItsCharacter) {
  // The second name is no real locale, so setting the locale from it fails; the character must
  // still come out right from the name alone.
  for (const char* lang : {"C.UTF-8", "xx_XX.UTF-8"}) {
    SCOPED_TRACE(lang);
    host::testing::ChildSession s;
    host::testing::ChildOptions o;
    o.argv = {build_path("door/pelorin"), "--version"};
    // LC_ALL and LC_CTYPE outrank LANG, and an empty value counts as unset. Blanking both keeps
    // the tester's own settings from deciding the result.
    o.env = {{"LANG", lang}, {"LC_ALL", ""}, {"LC_CTYPE", ""}};
    // The pseudo-terminal is the point of the test: through a pipe the same command writes the raw
    // E1 byte, as the test before this one expects.
    o.line = host::testing::ChildOptions::LineKind::kPty;
    ASSERT_TRUE(s.start(o)) << s.error();
    // Output is read to its end before the exit is awaited, so the child is not held up by an
    // unread terminal and s.output() is complete for the comparison.
    s.read_to_eof(10000);
    EXPECT_EQ(s.wait_exit(10000), 0);
    // C3 9F is the UTF-8 form of U+00DF, the character that E1h stands for in code page 437. The 3
    // sits in its own literal so that the hex escape does not swallow it.
    EXPECT_NE(s.output().find("Pelorin v1.14\xC3\x9F"
                              "3"),
              std::string::npos)
        << s.output();
  }
}

}  // namespace
}  // namespace tests
