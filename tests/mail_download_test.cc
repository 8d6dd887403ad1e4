// Downloading a packet as a remote caller: the door runs its sz on the line
// and a real rz on the caller's side takes the packet; the pointers move only
// when that succeeded.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

namespace fs = std::filesystem;

const std::string kNotUpdated = "Message pointers not updated.\r\n";
// lrzsz's sz announces itself with "rz\r" before its first header: from
// then on the line belongs to the protocol.
const std::string kSzStarted = "rz\r";

class MailDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_programs({"rz", "sz", "unzip", "timeout"});
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    install_mail_home(home_);
    // Conference 1: the caller has read up to 2; 3 is private to the caller,
    // 4 private to someone else (not for a caller below sysop level).
    write_message_base(msgs_dir(home_), 1,
                       {
                           {"SYSOP", "ALL", "Old one", "Seen before."},
                           {"SYSOP", "ALL", "Old two", "Seen before too."},
                           {"SYSOP", "JOHN CALLER", "For you", "Private words.", true},
                           {"SYSOP", "MARY SMITH", "Not yours", "Other private words.", true},
                           {"MARY SMITH", "ALL", "Public news", "Line one\nLine two"},
                       });
    write_message_base(msgs_dir(home_), 2,
                       {
                           {"MARY SMITH", "JOHN CALLER", "Hi John", "How are you?"},
                           {"SYSOP", "ALL", "Chat", std::string(300, 'x')},
                       });
    set_last_read(msgs_dir(home_), 1, 1, 2);
    home_.write_home("USERS.PEL", caller_record("JOHN CALLER", {{1, 1}, {2, 1}}));
    users_before_ = read_file(home_.home() + "USERS.PEL");
    fs::create_directories(caller_dir());
  }

  std::string caller_dir() const { return home_.root() + "caller/"; }

  // Starts the door and asks for a packet at once (D;Y).
  std::unique_ptr<host::testing::ChildSession> start_download() {
    StartOptions o;
    auto s = start_door(home_, o);
    EXPECT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
    EXPECT_TRUE(s->send("D;Y\r"));
    sz_started_ = s->read_until(kAbortHint, kWaitMs) && s->read_until(kSzStarted, kWaitMs);
    EXPECT_TRUE(sz_started_) << s->output() << s->stderr_output();
    return s;
  }

  DoorHome home_;
  std::string users_before_;
  bool sz_started_ = false;
};

TEST_F(MailDownloadTest, RealRzReceivesThePacketAndThePointersMove) {
  auto s = start_download();
  ASSERT_TRUE(sz_started_);
  ASSERT_EQ(run_on_line(s->line_fd(), caller_dir(), "timeout 60 rz -b -q"), 0);
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
  const std::string out = strip_ansi(s->output());
  EXPECT_NE(out.find("      Total Messages:    4\r\n       Your Messages:    2\r\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MAILBBS.QWK TEXT59\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(kNotUpdated), std::string::npos);
  quit_door(*s);

  // What arrived is what the door built (it leaves a copy in its home).
  const std::string received = read_file(caller_dir() + "MAILBBS.QWK");
  ASSERT_FALSE(received.empty()) << "no packet arrived";
  EXPECT_EQ(received, read_file(home_.home() + "MAILBBS.QWK"));
  const std::vector<std::string> members = zip_members(caller_dir() + "MAILBBS.QWK");
  for (const char* name : {"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID", "001.NDX", "002.NDX", "PERSONAL.NDX"}) {
    EXPECT_NE(std::find(members.begin(), members.end(), name), members.end()) << name << " missing";
  }
  for (const auto& m : members) {
    EXPECT_EQ(m.find(".QWK"), std::string::npos) << "the packet holds itself: " << m;
    EXPECT_NE(m[0], '$') << "a work file went into the packet: " << m;
  }

  // The messages the caller should have, in scan order, with their header
  // blocks: the banner is block 1, each short message takes two blocks, the
  // 300-byte one four.
  const std::string unpacked = home_.root() + "unpacked/";
  ASSERT_TRUE(unzip_to(caller_dir() + "MAILBBS.QWK", unpacked));
  std::string problems;
  auto messages = parse_messages_dat(read_file(unpacked + "MESSAGES.DAT"), &problems);
  EXPECT_EQ(problems, "");
  const struct {
    int conference, number;
    char status;
    const char* to;
    const char* from;
    const char* subject;
    int header_block, blocks;
    std::string text;
  } expected[] = {
      {1, 3, '+', "JOHN CALLER", "SYSOP", "For you", 2, 2, "Private words.\xE3"},
      {1, 5, ' ', "ALL", "MARY SMITH", "Public news", 4, 2, "Line one\xE3Line two\xE3"},
      {2, 1, '-', "JOHN CALLER", "MARY SMITH", "Hi John", 6, 2, "How are you?\xE3"},
      {2, 2, ' ', "ALL", "SYSOP", "Chat", 8, 4, std::string(300, 'x') + "\xE3"},
  };
  ASSERT_EQ(messages.size(), std::size(expected));
  for (size_t i = 0; i < messages.size(); ++i) {
    const auto& m = messages[i];
    const auto& e = expected[i];
    EXPECT_EQ(m.conference, e.conference) << i;
    EXPECT_EQ(m.number, e.number) << i;
    EXPECT_EQ(m.status, e.status) << i;
    EXPECT_EQ(m.to, e.to) << i;
    EXPECT_EQ(m.from, e.from) << i;
    EXPECT_EQ(m.subject, e.subject) << i;
    EXPECT_EQ(m.header_block, e.header_block) << i;
    EXPECT_EQ(m.blocks, e.blocks) << i;
    EXPECT_EQ(m.logical, static_cast<int>(i) + 1) << i;
    EXPECT_EQ(m.date, "12-01-26") << i;
    EXPECT_EQ(m.time, "10:20") << i;
    EXPECT_EQ(m.text, e.text) << i;
  }
  // Index records: the header block in MBF, then the conference.
  EXPECT_EQ(read_file(unpacked + "001.NDX"), std::string("\0\0\0\x82\x01\0\0\0\x83\x01", 10));
  EXPECT_EQ(read_file(unpacked + "002.NDX"), std::string("\0\0\x40\x83\x02\0\0\0\x84\x02", 10));
  EXPECT_EQ(read_file(unpacked + "PERSONAL.NDX"), std::string("\0\0\0\x82\x01\0\0\x40\x83\x02", 10));
  const std::string control = read_file(unpacked + "CONTROL.DAT");
  EXPECT_EQ(control.substr(0, control.find("000,")),
            "Mail Test Board\r\nTestville, OR\r\n503-555-0100\r\nSYSOP, Sysop\r\n");
  EXPECT_NE(control.find("000,MAILBBS\r\n"), std::string::npos);
  EXPECT_NE(control.find("\r\nJOHN CALLER\r\n \r\n0\r\n4\r\n1\r\n1\r\nGeneral\r\n2\r\nChatter\r\n"), std::string::npos)
      << control;
  EXPECT_EQ(read_file(unpacked + "DOOR.ID"), home_.read_home("PELORIN.ID"));

  // Pointers advanced to each conference's newest message; the messages for
  // the caller are marked received; the download is counted.
  EXPECT_EQ(read_last_read(msgs_dir(home_), 1, 1), 5);
  EXPECT_EQ(read_last_read(msgs_dir(home_), 2, 1), 2);
  EXPECT_EQ(read_base(msgs_dir(home_), 1).messages[2].received, 1);
  EXPECT_EQ(read_base(msgs_dir(home_), 1).messages[4].received, 0);
  EXPECT_EQ(read_base(msgs_dir(home_), 2).messages[0].received, 1);
  const StoredUser user = parse_user(home_.user_records().at(0));
  EXPECT_EQ(user.qwk_count, 1);
  EXPECT_EQ(user.last_packet_date, today_yymmdd());
  EXPECT_TRUE(fs::is_empty(work_dir(home_))) << "the work directory is emptied after the transfer";
}

// A pointer left above the newest message (the BBS renumbered the base)
// comes back with the packet, so the next message posted there reaches the
// caller.
// The door waits for the line to go quiet after the protocol, not a
// fixed second: a key typed half a second after rz ended (the line quiet
// since) is the caller's, and it reaches the next prompt.
TEST_F(MailDownloadTest, KeyTypedSoonAfterTheTransferReachesThePrompt) {
  auto s = start_download();
  ASSERT_TRUE(sz_started_);
  ASSERT_EQ(run_on_line(s->line_fd(), caller_dir(), "timeout 60 rz -b -q"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(s->send("Q\r"));
  EXPECT_TRUE(s->read_to_eof(kWaitMs)) << strip_ansi(s->output());
  EXPECT_EQ(s->wait_exit(kWaitMs), 0) << s->stderr_output();
  EXPECT_NE(strip_ansi(s->output()).find("MAILBBS.QWK TEXT59\r\n"), std::string::npos);
}

TEST_F(MailDownloadTest, PointerPastTheEndComesBackToTheNewestMessage) {
  set_last_read(msgs_dir(home_), 2, 1, 9);
  auto s = start_download();
  ASSERT_TRUE(sz_started_);
  ASSERT_EQ(run_on_line(s->line_fd(), caller_dir(), "timeout 60 rz -b -q"), 0);
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
  quit_door(*s);
  EXPECT_EQ(read_last_read(msgs_dir(home_), 1, 1), 5);
  EXPECT_EQ(read_last_read(msgs_dir(home_), 2, 1), 2);
}

TEST_F(MailDownloadTest, KilledRzLeavesPointersAndUserFileAlone) {
  auto s = start_download();
  ASSERT_TRUE(sz_started_);
  // The caller's rz dies while writing the packet (a file-size limit it
  // cannot pass), and the caller's terminal cancels the session as a
  // dying rz would: a row of Ctrl-X.
  const std::string cancel = "printf '\\030\\030\\030\\030\\030\\030\\030\\030\\030\\030\\010\\010\\010\\010\\010'";
  // The limit is set in a subshell for rz alone: set on the whole shell it
  // also holds the shell's own report of rz's death, and when the test's
  // standard error is a log file already past one block, that write kills
  // the shell (SIGXFSZ, status 153) before the cancel is sent.
  const int rc = run_on_line(s->line_fd(), caller_dir(), "(ulimit -f 1; exec timeout 60 rz -b -q); " + cancel);
  EXPECT_EQ(rc, 0);
  ASSERT_TRUE(s->read_until(kNotUpdated, kWaitMs * 4)) << s->output() << s->stderr_output();
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();
  EXPECT_NE(strip_ansi(s->output()).find("TEXT58 MAILBBS.QWK\r\n"), std::string::npos) << strip_ansi(s->output());
  quit_door(*s);

  EXPECT_EQ(read_last_read(msgs_dir(home_), 1, 1), 2);
  EXPECT_EQ(read_last_read(msgs_dir(home_), 2, 1), 0);
  EXPECT_EQ(read_file(home_.home() + "USERS.PEL"), users_before_);
}

// A packer or protocol program that is not there: the sysop is told why on
// the local console, the caller sees the step fail, and nothing moves.
TEST_F(MailDownloadTest, MissingProgramIsASpawnErrorAndChangesNothing) {
  const struct {
    const char* name;
    std::string extra_config;
    std::string protocol_list;
    std::string caller_sees;
    std::string program;  // named in the spawn error
  } cases[] = {
      {"packer", "PACK1QWK=no-such-packer -a\r\n", "", "TEXT36\r\n* Error during Compress", "no-such-packer"},
      {"protocol", "", "(Z) Zmodem\r\nno-such-sz -b -q %F%\r\nrz\r\n", "TEXT58 MAILBBS.QWK\r\n" + kNotUpdated,
       "no-such-sz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailSetup setup;
    setup.extra_config = c.extra_config;
    home_.write_config(mail_config(setup));
    if (!c.protocol_list.empty()) home_.write_home("PELXFER.DAT", c.protocol_list);
    auto s = start_door(home_);
    ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();
    ASSERT_TRUE(s->send("D;Y\r"));
    ASSERT_TRUE(s->read_until(c.caller_sees, kWaitMs)) << strip_ansi(s->output());
    ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
    quit_door(*s);
    EXPECT_NE(s->stderr_output().find("* Error [2] during spawn: " + c.program + ": No such file or directory\n"),
              std::string::npos)
        << s->stderr_output();
    EXPECT_EQ(read_last_read(msgs_dir(home_), 1, 1), 2);
    EXPECT_EQ(read_last_read(msgs_dir(home_), 2, 1), 0);
    EXPECT_EQ(read_file(home_.home() + "USERS.PEL"), users_before_);
  }
}

TEST_F(MailDownloadTest, FrontEndStopsTheDoorWhileSzRuns) {
  // The caller is gone, the front end sends SIGTERM while the door's sz
  // waits for a receiver: the transfer fails and the call ends as a lost
  // carrier through the normal shut-down.
  auto s = start_download();
  ASSERT_TRUE(sz_started_);
  ASSERT_EQ(::kill(s->pid(), SIGTERM), 0);
  EXPECT_EQ(s->wait_exit(kWaitMs), 0) << s->stderr_output();
  auto lines = log_lines(door_log(home_));
  ASSERT_GE(lines.size(), 4u) << read_file(door_log(home_));
  EXPECT_EQ(lines[lines.size() - 3], "TEXT58 MAILBBS.QWK");
  EXPECT_EQ(lines[lines.size() - 2], "TEXT42");
  EXPECT_EQ(lines.back().rfind("----- Closed DOOR Pelorin at ", 0), 0u) << lines.back();
  EXPECT_EQ(read_last_read(msgs_dir(home_), 1, 1), 2) << "pointers not updated";
  EXPECT_EQ(read_file(home_.home() + "USERS.PEL").size(), users_before_.size()) << "the caller's record is saved";
  EXPECT_TRUE(fs::is_empty(work_dir(home_))) << "the work directory is emptied";
}

// A packet of a few hundred kilobytes: the line is handed to the protocol
// and back without a byte lost or taken by the door.
TEST_F(MailDownloadTest, LargePacketArrivesWhole) {
  std::vector<Message> many;
  uint32_t seed = 12345;
  for (int i = 0; i < 1500; ++i) {
    std::string text;
    for (int line = 0; line < 6; ++line) {
      if (line) text += '\n';
      for (int c = 0; c < 60; ++c) {
        seed = seed * 1103515245u + 12345u;
        text += static_cast<char>('!' + (seed >> 16) % 90);
      }
    }
    many.push_back({"SYSOP", "ALL", "Bulk " + std::to_string(i + 1), text});
  }
  write_message_base(msgs_dir(home_), 1, many);
  auto s = start_download();
  ASSERT_TRUE(sz_started_);
  ASSERT_EQ(run_on_line(s->line_fd(), caller_dir(), "timeout 120 rz -b -q"), 0);
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
  // The scan row: the High column, the blinking marker (a star at every
  // 8th message, a blank at every 16th, erased at the end), Your and Total.
  std::string row = "  1500   ";
  for (int i = 8; i <= 1500; i += 8) row += std::string("\b \b") + (i % 16 == 0 ? ' ' : '*');
  row += "\b \b    0     1500\r\n";
  EXPECT_NE(s->output().find(row), std::string::npos) << s->output().substr(0, 2000);
  quit_door(*s);
  const std::string received = read_file(caller_dir() + "MAILBBS.QWK");
  EXPECT_GT(received.size(), 200000u);
  EXPECT_EQ(received, read_file(home_.home() + "MAILBBS.QWK"));
  const std::string unpacked = home_.root() + "unpacked/";
  ASSERT_TRUE(unzip_to(caller_dir() + "MAILBBS.QWK", unpacked));
  std::string problems;
  auto messages = parse_messages_dat(read_file(unpacked + "MESSAGES.DAT"), &problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(messages.size(), 1500u + 2u);
  EXPECT_EQ(read_last_read(msgs_dir(home_), 1, 1), 1500);
}

// A packet file the door cannot create in its work folder (a folder of that
// name stands there) ends the run: the text-table entry, the fatal-error
// line with the system's error number (21, is a directory), exit code 0,
// and nothing of the caller's pointers or settings moves.
TEST_F(MailDownloadTest, PacketFileThatCannotBeMadeEndsTheRun) {
  const struct {
    const char* file;
    const char* entry;
  } cases[] = {{"MESSAGES.DAT", "TEXT4"}, {"001.NDX", "TEXT16"}, {"PERSONAL.NDX", "TEXT17"}, {"CONTROL.DAT", "TEXT1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::create_directories(work_dir(home_) + c.file);
    auto s = start_door(home_, scaled(10));
    ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
    ASSERT_TRUE(s->send("D;Y\r"));
    ASSERT_TRUE(s->read_to_eof(kWaitMs));
    const std::string out = strip_ansi(s->output());
    EXPECT_NE(out.find(std::string(c.entry) + "\r\nFatal Error [21] - Pelorin Shut Down...\r\n"), std::string::npos)
        << out;
    EXPECT_EQ(s->wait_exit(kWaitMs), 0);
    // The sysop's standard error repeats the entry, the file and the reason.
    EXPECT_NE(s->stderr_output().find(std::string(c.entry) + "\nFatal Error [21] - Pelorin Shut Down...\n" +
                                      work_dir(home_) + c.file + ": Is a directory\n"),
              std::string::npos)
        << s->stderr_output();
    EXPECT_EQ(read_last_read(msgs_dir(home_), 1, 1), 2);
    EXPECT_EQ(read_file(home_.home() + "USERS.PEL"), users_before_);
    fs::remove_all(work_dir(home_) + c.file);
  }
}

}  // namespace
}  // namespace tests::mail
