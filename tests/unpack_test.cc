// Reply packets taken by an event run (Auto-Pilot, copies from LOCALDIR)
// that the unpacker cannot take whole or that hold what a packet never
// needs: an unpacker stopped by a full work disk, hidden members and
// folders, a TODOOR.EXT of bad lines. What counts: every reply posted
// exactly once, nothing of the upload left on the disk, a log of bounded
// length.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/fs.h"
#include "host/process.h"
#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

namespace fs = std::filesystem;
using host::testing::run_program_capture;

constexpr char kCaller[] = "JOHN CALLER";

class UnpackRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_programs({"zip", "unzip"});
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    // Info-ZIP's unzip takes its target directory only after -d: the
    // sysop's one-line wrapper puts it there.
    write_script("unziprep", "exec unzip -o -q \"$1\" -d \"$2\"");
  }

  void install(const MailSetup& setup) {
    DoorSys d;
    d.com = "COM0:";
    d.name = kCaller;
    d.record = 1;
    install_mail_home(home_, setup, d);
    write_message_base(msgs_dir(home_), 1, {{"SYSOP", "ALL", "Base", "Base text."}}, 4);
    home_.write_home("USERS.PEL", caller_record(kCaller, {{1, 1}}, ' '));
  }

  std::string bin() const { return home_.root() + "bin/"; }
  void write_script(const std::string& name, const std::string& body) const {
    write_file(bin() + name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(bin() + name, fs::perms::owner_all);
  }

  // The door's environment with the scripts first on PATH.
  std::vector<std::pair<std::string, std::string>> env() const {
    auto e = home_.env();
    e.push_back({"PATH", bin() + ":" + host::env("PATH")});
    return e;
  }

  // LOCALDIR MAILBBS.REP made with Info-ZIP's zip from files given by their
  // path in the packet (folders kept).
  void write_rep(const std::vector<std::pair<std::string, std::string>>& members) {
    const std::string src = home_.root() + "rep-src/";
    fs::remove_all(src);
    std::vector<std::string> argv = {host::find_program("zip"), "-q", "-r", home_.root() + "LOCAL/MAILBBS.REP"};
    for (const auto& [name, bytes] : members) {
      write_file(src + name, bytes);
      argv.push_back(name);
    }
    fs::remove(home_.root() + "LOCAL/MAILBBS.REP");
    ASSERT_EQ(run_program_capture(argv, "", {}, src).exit_code, 0);
  }

  std::string door_command() const {
    std::string command;
    for (const std::string& a : home_.door_options({home_.door_sys_path(), "EVENT"}).argv) command += "'" + a + "' ";
    return command;
  }

  host::testing::RunResult run_event() const {
    return run_program_capture(home_.door_options({home_.door_sys_path(), "EVENT"}).argv, "", env(), home_.home(),
                               120000);
  }

  // Subjects in conference 1 with how often each is there; problems of the
  // base go into *problems.
  std::vector<std::string> subjects(std::string* problems) const {
    const StoredBase base = read_base(msgs_dir(home_), 1);
    *problems = base.problems;
    std::vector<std::string> out;
    for (const StoredMessage& m : base.messages) out.push_back(m.subject);
    return out;
  }

  DoorHome home_;
};

std::string subject_of(int j) { return "Reply " + std::to_string(j); }

// The work directory fills while Info-ZIP's unzip writes the message file
// (a small tmpfs, in a mount namespace of the test's own): unzip ends with
// its code 50, nothing is posted and the packet is not taken. Sent again
// with room, every reply is posted exactly once.
TEST_F(UnpackRunTest, FullWorkDiskWhileUnpackingPostsNothingAndTheResendPostsAllOnce) {
  const std::string unshare = "/usr/bin/unshare";
  if (!file_exists(unshare)) GTEST_SKIP() << "no " << unshare;
  auto probe = run_program_capture({unshare, "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"});
  if (probe.exit_code != 0) GTEST_SKIP() << "no mount namespace here: " << probe.err;

  MailSetup setup;
  setup.conferences = {{"General"}};
  setup.extra_config = "PACK1REP=unziprep\r\n";
  install(setup);
  constexpr int kReplies = 300;  // some 115 KiB of message file, a few KiB packed
  std::vector<Reply> replies;
  for (int j = 1; j <= kReplies; ++j) {
    Reply r;
    r.from = kCaller;
    r.subject = subject_of(j);
    for (int l = 0; l < 5; ++l) r.text += "Reply " + std::to_string(j) + ", line " + std::to_string(l) + " of many.\n";
    replies.push_back(r);
  }
  write_rep({{"MAILBBS.MSG", reply_message_file(kBbsId, replies)}});
  const std::string users_before = read_file(home_.home() + "USERS.PEL");

  const std::string work = work_dir(home_);
  fs::create_directories(work);
  const std::string out = home_.root() + "seen/";
  fs::create_directories(out);
  const std::string script = "set -e; mount -t tmpfs -o size=64k tmpfs '" + work + "'; " + door_command() +
                             "; cp '" + home_.home() + "USERS.PEL' '" + out + "'; mount -o remount,size=8m '" + work +
                             "'; " + door_command();
  auto run = run_program_capture({unshare, "-rm", "sh", "-c", script}, "", env(), home_.home(), 240000);
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const std::string log = read_file(door_log(home_));
  EXPECT_NE(log.find("* Unpacking MAILBBS.REP: unziprep failed or refused it (code 50), nothing posted"),
            std::string::npos)
      << log;
  // The first run's record: the packet was not taken, nothing in progress.
  EXPECT_EQ(parse_user(read_file(out + "USERS.PEL")).last_rep_crc, parse_user(users_before).last_rep_crc);
  EXPECT_EQ(read_file(out + "USERS.PEL").substr(121), users_before.substr(121));

  std::string problems;
  std::vector<std::string> posted = subjects(&problems);
  EXPECT_EQ(problems, "");
  ASSERT_EQ(posted.size(), static_cast<size_t>(1 + kReplies)) << log;
  for (int j = 1; j <= kReplies; ++j)
    EXPECT_EQ(std::count(posted.begin(), posted.end(), subject_of(j)), 1) << subject_of(j);
}

// Hidden members and folders of a reply packet: pelzip skips them, Info-ZIP's
// unzip writes them. Either way the reply is posted and none of them is in
// the work directory once the upload is done (seen by the packer of the
// packet that follows in the same run) nor after the run, whether WORKDIR
// is configured or a TMPn.$$$ of the run's own.
TEST_F(UnpackRunTest, NothingOfAnUploadStaysInTheWorkDirectory) {
  const struct {
    const char* what;
    const char* unpacker;
    const char* work_dir;  // WORKDIR, empty for a TMPn.$$$
  } cases[] = {
      {"pelzip into WORKDIR", "pelzip -x", "C:\\WORK\\"},
      {"unzip into WORKDIR", "unziprep", "C:\\WORK\\"},
      {"unzip into a TMPn.$$$", "unziprep", ""},
  };
  // Lists the packing directory for the test, then packs with pelzip.
  const std::string seen = home_.root() + "seen-by-packer";
  write_script("listpack", "ls -A \"$(dirname \"$1\")\" > '" + seen + "'; exec pelzip -a \"$@\"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MailSetup setup;
    setup.conferences = {{"General"}};
    setup.work_dir = c.work_dir;
    setup.extra_config = std::string("PACK1QWK=listpack\r\nPACK1REP=") + c.unpacker + "\r\n";
    install(setup);
    fs::remove_all(work_dir(home_));
    fs::remove(seen);
    Reply r;
    r.from = kCaller;
    r.subject = "Beside hidden things";
    write_rep({{"MAILBBS.MSG", reply_message_file(kBbsId, {r})},
               {".BIG", std::string(1 << 20, '\0')},
               {"SUB/.ALSO", "also"},
               {"SUB/NOTE.TXT", "note"}});

    auto run = run_event();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string problems;
    EXPECT_EQ(subjects(&problems), (std::vector<std::string>{"Base", "Beside hidden things"}));
    const std::string packing = read_file(seen);
    ASSERT_NE(packing.find("MESSAGES.DAT\n"), std::string::npos) << "the packer ran: " << packing;
    for (const char* name : {".BIG", ".ALSO", "SUB", "NOTE.TXT", "MAILBBS.MSG", "MAILBBS.REP"})
      EXPECT_EQ(packing.find(std::string(name) + "\n"), std::string::npos) << name << " still there: " << packing;

    const std::string log = read_file(door_log(home_));
    if (c.work_dir[0]) {
      EXPECT_TRUE(fs::is_empty(work_dir(home_))) << work_files(home_).front();
    } else {
      for (const auto& e : fs::directory_iterator(home_.home()))
        EXPECT_NE(e.path().filename().string().rfind("TMP", 0), 0u) << e.path() << " left";
      EXPECT_EQ(log.find("TEXT41"), std::string::npos) << log;
    }
  }
}

// A TODOOR.EXT of many bad lines writes a few log lines and one count, not
// one line each; the reply beside it is still posted.
TEST_F(UnpackRunTest, TodoorExtOfManyBadLinesCannotFillTheLog) {
  MailSetup setup;
  setup.conferences = {{"General"}};
  install(setup);
  constexpr int kBadLines = 20000;
  std::string todoor;
  for (int i = 0; i < kBadLines; ++i) todoor += "x\n";
  Reply r;
  r.from = kCaller;
  r.subject = "Beside a bad TODOOR.EXT";
  write_rep({{"MAILBBS.MSG", reply_message_file(kBbsId, {r})}, {"TODOOR.EXT", todoor}});
  auto run = run_event();
  ASSERT_EQ(run.exit_code, 0) << run.err;

  std::vector<std::string> about;
  for (const std::string& line : log_lines(door_log(home_)))
    if (line.find("TODOOR.EXT") != std::string::npos) about.push_back(line);
  EXPECT_EQ(about, (std::vector<std::string>{"* TODOOR.EXT line 1 ignored", "* TODOOR.EXT line 2 ignored",
                                             "* TODOOR.EXT line 3 ignored", "* TODOOR.EXT line 4 ignored",
                                             "* TODOOR.EXT line 5 ignored",
                                             "* TODOOR.EXT: " + std::to_string(kBadLines - 5) + " more lines ignored"}));
  std::string problems;
  EXPECT_EQ(subjects(&problems), (std::vector<std::string>{"Base", "Beside a bad TODOOR.EXT"}));
}

}  // namespace
}  // namespace tests::mail
