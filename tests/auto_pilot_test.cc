// Auto-Pilot from a BBS event: a reply packet waiting in LOCALDIR is posted
// once, and a fresh packet is left there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/file_copy.h"
#include "records/text_entries.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/message_base.h"
#include "tests/support/record_bytes.h"
#include "tests/support/reply_packet.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

using host::testing::run_program_capture;

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Why a test cannot mount a tmpfs of its own in a mount namespace made by
// unshare; empty when it can.
std::string no_tmpfs_mount(const std::string& unshare) {
  if (!file_exists(unshare)) return "no " + unshare;
  auto probe = run_program_capture({unshare, "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"});
  return probe.exit_code == 0 ? "" : "no mount namespace here: " + probe.err;
}

// The board's Auto-Pilot run as a shell command line.
std::string event_command_line(const SampleBoard& board) {
  std::string door;
  for (const std::string& a : board.door_options({board.local_door_sys(), "EVENT"}).argv) door += "'" + a + "' ";
  return door;
}

TEST(AutoPilot, PostsTheWaitingReplyOnceAndLeavesAPacket) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  const std::string rep = board.local_dir() + "SAMPLE.REP";
  Reply reply;
  reply.subject = "Posted by the event";
  reply.text = "First line.\nSecond line.";
  ASSERT_TRUE(write_reply_packet(rep, board.bbsid(), {reply}, board.scratch()));
  const int before = message_count(board.msgs(), 1);
  const std::string rep_bytes = read_file(rep);

  auto first = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                   board.home(), 60000);
  ASSERT_EQ(first.exit_code, 0) << first.err;

  // The reply is in conference 1, the last message there.
  ASSERT_EQ(message_count(board.msgs(), 1), before + 1);
  EXPECT_EQ(message_subject(board.msgs(), 1, before), "Posted by the event");
  EXPECT_EQ(message_text(board.msgs(), 1, before), "First line.\nSecond line.\n");
  EXPECT_EQ(read_file(rep), rep_bytes) << "the reply packet is copied, not moved";

  // A packet is waiting in LOCALDIR, with the reply just posted in it.
  const std::string qwk = board.local_dir() + "SAMPLE.QWK";
  ASSERT_TRUE(file_exists(qwk));
  const std::string unpacked = board.scratch() + "packet/";
  ASSERT_TRUE(unpack_packet(qwk, unpacked));
  for (const char* name : {"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID", "SAMPLE.PNT"})
    EXPECT_TRUE(file_exists(unpacked + name)) << name;
  EXPECT_NE(read_file(unpacked + "MESSAGES.DAT").find("Posted by the event"), std::string::npos);
  // The copy left in HomeDir holds the caller's mail: for the door's user alone.
  struct stat home_copy;
  ASSERT_EQ(stat((board.home() + "SAMPLE.QWK").c_str(), &home_copy), 0);
  EXPECT_EQ(home_copy.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(board.home() + "SAMPLE.QWK"), read_file(qwk));

  // The caller's record: one packet today, the reply packet's checksum.
  std::string users = read_file(board.home() + "USERS.PEL");
  ASSERT_EQ(users.size(), 128u);
  EXPECT_EQ(users.substr(30, 6), today_yymmdd());
  EXPECT_EQ(get16(users, 111), 1);
  EXPECT_NE(users.substr(121, 4), std::string(4, '\0'));
  // The pointers moved to the newest message.
  EXPECT_EQ(read_last_read(board.msgs(), 1, 1), before + 1);

  auto lines = log_lines(board.callers_log());
  EXPECT_TRUE(has_line(lines, "    Pelorin Auto-Pilot"));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("    Found ", 0) == 0 && l.size() > 19 && l.substr(l.size() - 10) == " messages.";
  }));

  // The same event again: the reply packet is refused, nothing is new.
  auto second = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                    board.home(), 60000);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(message_count(board.msgs(), 1), before + 1) << "posted once";
  lines = log_lines(board.callers_log());
  auto again = std::find(lines.rbegin(), lines.rend(), "    Pelorin Auto-Pilot").base();
  std::vector<std::string> second_run(again, lines.end());
  EXPECT_TRUE(has_line(second_run, "    * Rejecting Duplicate REP packet.")) << read_file(board.callers_log());
  EXPECT_TRUE(has_line(second_run, "    No Messages Found."));
  users = read_file(board.home() + "USERS.PEL");
  EXPECT_EQ(get16(users, 111), 1) << "no second packet";
  EXPECT_FALSE(file_exists(board.local_dir() + "SAMPLE.QW0"));
}

// Packets of earlier events still lie in LOCALDIR: the new one takes the
// first free numbered name and nothing is overwritten; the download is
// recorded only when the packet found a place.
TEST(AutoPilot, EarlierPacketsInLocalDirAreKept) {
  const struct {
    const char* what;
    std::vector<std::string> taken;  // extensions already in LOCALDIR
    const char* lands_as;            // nullptr: every name is taken
  } cases[] = {
      {"QWK taken", {".QWK"}, ".QW0"},
      {"QWK and QW0 taken", {".QWK", ".QW0"}, ".QW1"},
      {"all ten taken",
       {".QWK", ".QW0", ".QW1", ".QW2", ".QW3", ".QW4", ".QW5", ".QW6", ".QW7", ".QW8", ".QW9"},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SampleBoard board;
    ASSERT_TRUE(board.ok());
    for (const std::string& ext : c.taken) write_file(board.local_dir() + "SAMPLE" + ext, "earlier " + ext);
    Reply reply;
    reply.subject = "Posted either way";
    ASSERT_TRUE(write_reply_packet(board.local_dir() + "SAMPLE.REP", board.bbsid(), {reply}, board.scratch()));
    const int before = message_count(board.msgs(), 1);
    const int pointer_before = read_last_read(board.msgs(), 1, 1);

    const std::string start_time = local_now("%H%M");
    auto run = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                   board.home(), 60000);
    const std::string end_time = local_now("%H%M");
    ASSERT_EQ(run.exit_code, 0) << run.err;

    EXPECT_EQ(message_count(board.msgs(), 1), before + 1) << "the reply is posted before the scan";
    for (const std::string& ext : c.taken)
      EXPECT_EQ(read_file(board.local_dir() + "SAMPLE" + ext), "earlier " + ext) << ext << " overwritten";
    const std::string users = read_file(board.home() + "USERS.PEL");
    ASSERT_EQ(users.size(), 128u);
    if (c.lands_as) {
      const std::string unpacked = board.scratch() + "packet/";
      ASSERT_TRUE(unpack_packet(board.local_dir() + "SAMPLE" + c.lands_as, unpacked));
      EXPECT_NE(read_file(unpacked + "MESSAGES.DAT").find("Posted either way"), std::string::npos);
      // The download is recorded: date, time, count, and the pointers moved.
      EXPECT_EQ(users.substr(30, 6), today_yymmdd());
      const std::string hhmm = users.substr(36, 4);
      EXPECT_TRUE(hhmm == start_time || hhmm == end_time) << hhmm;
      EXPECT_EQ(get16(users, 111), 1);
      EXPECT_EQ(read_last_read(board.msgs(), 1, 1), before + 1);
    } else {
      EXPECT_EQ(get16(users, 111), 0) << "no download without a place for the packet";
      EXPECT_EQ(read_last_read(board.msgs(), 1, 1), pointer_before);
    }
  }
}

// A reply packet that cannot be posted (written for another board) is
// reported; the event still makes the caller's packet.
TEST(AutoPilot, FailedPostingIsReportedAndTheScanStillRuns) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  Reply reply;
  reply.subject = "Meant for another board";
  ASSERT_TRUE(write_reply_packet(board.local_dir() + "SAMPLE.REP", board.bbsid(), {reply}, board.scratch(), "OTHER"));
  const int before = message_count(board.msgs(), 1);
  auto run = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                 board.home(), 60000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(message_count(board.msgs(), 1), before);
  const auto lines = log_lines(board.callers_log());
  EXPECT_TRUE(has_line(lines, "    " + board.text(records::kTextPostingFailed))) << read_file(board.callers_log());
  EXPECT_TRUE(file_exists(board.local_dir() + "SAMPLE.QWK"));
  const std::string users = read_file(board.home() + "USERS.PEL");
  EXPECT_EQ(get16(users, 111), 1);
  EXPECT_EQ(users.substr(121, 4), std::string(4, '\0')) << "the packet stays acceptable";
}

// The lines of the log from the last "Pelorin Auto-Pilot" on.
std::vector<std::string> last_event(const std::string& log) {
  auto lines = log_lines(log);
  auto at = std::find(lines.rbegin(), lines.rend(), "    Pelorin Auto-Pilot").base();
  return std::vector<std::string>(at == lines.begin() ? lines.begin() : at - 1, lines.end());
}

// LOCALDIR missing: the packet has nowhere to go. The sysop finds it in the
// log with the directory and the reason; nothing is recorded, so the next
// event brings the same messages again.
TEST(AutoPilot, PacketWithNoPlaceInLocalDirIsLogged) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  std::filesystem::remove_all(board.local_dir());
  const int pointer_before = read_last_read(board.msgs(), 1, 1);
  auto run = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                 board.home(), 60000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = last_event(board.callers_log());
  EXPECT_TRUE(has_line(lines, "    " + board.text(records::kTextPacketCopyFailed))) << read_file(board.callers_log());
  EXPECT_TRUE(has_line(lines, "      " + board.local_dir() + ": No such file or directory"))
      << read_file(board.callers_log());
  const std::string users = read_file(board.home() + "USERS.PEL");
  EXPECT_EQ(get16(users, 111), 0) << "no download recorded";
  EXPECT_EQ(read_last_read(board.msgs(), 1, 1), pointer_before);
}

// No room for any copy (the fault seam stands for a full disk): the reply
// packet cannot be taken into WorkDir and the new packet cannot reach
// LOCALDIR. Both are logged with the directory and the reason, nothing is
// posted, recorded or left behind, and the next event does it all.
TEST(AutoPilot, FullDiskUnderTheCopiesIsLoggedAndTheNextEventDelivers) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  Reply reply;
  reply.subject = "Posted once there is room";
  ASSERT_TRUE(write_reply_packet(board.local_dir() + "SAMPLE.REP", board.bbsid(), {reply}, board.scratch()));
  const int before = message_count(board.msgs(), 1);
  auto env = board.env();
  env.push_back({"PELORIN_TEST_WRITE_FAULT", std::string("0:nospace:") + host::kTemporarySuffix});  // every copy's
  auto full =
      run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", env, board.home(), 60000);
  ASSERT_EQ(full.exit_code, 0) << full.err;
  const auto lines = last_event(board.callers_log());
  const std::string no_space = ": No space left on device";
  EXPECT_TRUE(has_line(lines, "    " + board.text(records::kTextReplyCopyFailed))) << read_file(board.callers_log());
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind("      " + board.home() + "TMP", 0) == 0 && l.size() > no_space.size() &&
           l.substr(l.size() - no_space.size()) == no_space;
  })) << "the work directory named";
  EXPECT_TRUE(has_line(lines, "    " + board.text(records::kTextPacketCopyFailed)));
  EXPECT_TRUE(has_line(lines, "      " + board.local_dir() + no_space));
  EXPECT_EQ(message_count(board.msgs(), 1), before);
  EXPECT_EQ(get16(read_file(board.home() + "USERS.PEL"), 111), 0);
  std::vector<std::string> local;
  for (const auto& e : std::filesystem::directory_iterator(board.local_dir())) local.push_back(e.path().filename());
  EXPECT_EQ(local, std::vector<std::string>{"SAMPLE.REP"});

  auto next = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                  board.home(), 60000);
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(message_count(board.msgs(), 1), before + 1);
  EXPECT_TRUE(file_exists(board.local_dir() + "SAMPLE.QWK"));
  EXPECT_FALSE(file_exists(board.local_dir() + "SAMPLE.QW0"));
  EXPECT_EQ(get16(read_file(board.home() + "USERS.PEL"), 111), 1);
}

// A LOCALDIR on a real file system that is full: no truncated packet and no
// empty numbered ones are left, the failure is logged, and once there is
// room again the next event delivers under the packet's own name. Runs in a
// mount namespace of its own; skipped where the machine refuses one.
// The event's packet copies: a link of one file where the folders share a
// file system and the modes agree (HomeDir's 0600 and what the umask gives
// a LOCALDIR copy), a copy of its own otherwise; an earlier packet in
// LOCALDIR still makes the new one take the next numbered name.
TEST(AutoPilot, PacketCopiesAreLinksWhereTheModesAgree) {
  const struct {
    const char* umask;
    bool earlier;  // a packet of an earlier event in LOCALDIR
    const char* lands_as;
    unsigned local_mode;
    bool linked;  // LOCALDIR's packet is HomeDir's file
  } cases[] = {
      {"077", false, ".QWK", 0600, true},
      {"077", true, ".QW0", 0600, true},
      {"022", false, ".QWK", 0644, false},
      {"022", true, ".QW0", 0644, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("umask ") + c.umask + (c.earlier ? ", an earlier packet" : ""));
    SampleBoard board;
    ASSERT_TRUE(board.ok());
    if (c.earlier) write_file(board.local_dir() + "SAMPLE.QWK", "earlier");
    std::vector<std::string> argv = {"/bin/sh", "-c", std::string("umask ") + c.umask + " && exec \"$@\"", "sh"};
    for (const std::string& a : board.door_options({board.local_door_sys(), "EVENT"}).argv) argv.push_back(a);
    auto run = run_program_capture(argv, "", board.env(), board.home(), 60000);
    ASSERT_EQ(run.exit_code, 0) << run.err;

    struct stat home, local;
    ASSERT_EQ(stat((board.home() + "SAMPLE.QWK").c_str(), &home), 0);
    ASSERT_EQ(stat((board.local_dir() + "SAMPLE" + c.lands_as).c_str(), &local), 0);
    EXPECT_EQ(home.st_mode & 0777, 0600u);
    EXPECT_EQ(local.st_mode & 0777, c.local_mode);
    EXPECT_EQ(home.st_ino == local.st_ino, c.linked);
    // The work file is gone: the links left are HomeDir's and LOCALDIR's.
    EXPECT_EQ(home.st_nlink, c.linked ? 2u : 1u);
    EXPECT_EQ(read_file(board.home() + "SAMPLE.QWK"), read_file(board.local_dir() + "SAMPLE" + c.lands_as));
    if (c.earlier) {
      EXPECT_EQ(read_file(board.local_dir() + "SAMPLE.QWK"), "earlier");
    }
    std::vector<std::string> hidden;
    for (const std::string& dir : {board.home(), board.local_dir()}) {
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (host::is_temporary_name(e.path().filename().string())) hidden.push_back(e.path());
      }
    }
    EXPECT_TRUE(hidden.empty()) << hidden.front();
  }
}

// LOCALDIR on a file system of its own: the packet is copied there whole,
// though the modes would allow a link.
TEST(AutoPilot, PacketIsCopiedToLocalDirOnAnotherFileSystem) {
  const std::string unshare = "/usr/bin/unshare";
  if (const std::string why = no_tmpfs_mount(unshare); !why.empty()) GTEST_SKIP() << why;
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  const std::string out = board.scratch() + "seen/";
  std::filesystem::create_directories(out);
  const std::string door = event_command_line(board);
  const std::string local = board.local_dir();
  const std::string script = "set -e; umask 077; mount -t tmpfs -o size=4m tmpfs '" + local + "'; cd '" + board.home() +
                             "'; " + door + "; stat -c '%h %a' '" + local + "SAMPLE.QWK' > '" + out + "stat'; cp '" +
                             local + "SAMPLE.QWK' '" + out + "'";
  auto run = run_program_capture({unshare, "-rm", "sh", "-c", script}, "", board.env(), board.home(), 120000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(out + "stat"), "1 600\n");
  EXPECT_EQ(read_file(out + "SAMPLE.QWK"), read_file(board.home() + "SAMPLE.QWK"));
  struct stat home;
  ASSERT_EQ(stat((board.home() + "SAMPLE.QWK").c_str(), &home), 0);
  EXPECT_EQ(home.st_mode & 0777, 0600u);
  EXPECT_EQ(home.st_nlink, 1u);
}

TEST(AutoPilot, FullLocalDirOnARealFileSystem) {
  const std::string unshare = "/usr/bin/unshare";
  if (const std::string why = no_tmpfs_mount(unshare); !why.empty()) GTEST_SKIP() << why;
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  const std::string out = board.scratch() + "seen/";
  std::filesystem::create_directories(out);
  const std::string door = event_command_line(board);
  const std::string local = board.local_dir();
  // The first event meets a full disk; the second runs once room is back.
  const std::string script =
      "set -e; mount -t tmpfs -o size=256k tmpfs '" + local + "'; cd '" + board.home() + "'; head -c 1M /dev/zero > '" +
      local + "FILLER' 2>/dev/null || true; " + door + "; ls -A '" + local + "' > '" + out + "first'; rm '" + local +
      "FILLER'; " + door + "; ls -A '" + local + "' > '" + out + "second'; cp '" + local + "SAMPLE.QWK' '" + out + "'";
  auto run = run_program_capture({unshare, "-rm", "sh", "-c", script}, "", board.env(), board.home(), 120000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(out + "first"), "FILLER\n") << "nothing but the filler: no packet, no temporary";
  EXPECT_EQ(read_file(out + "second"), "SAMPLE.QWK\n");
  const std::string unpacked = board.scratch() + "packet/";
  ASSERT_TRUE(unpack_packet(out + "SAMPLE.QWK", unpacked));
  EXPECT_TRUE(file_exists(unpacked + "MESSAGES.DAT"));

  auto lines = log_lines(board.callers_log());
  auto second = std::find(lines.rbegin(), lines.rend(), "    Pelorin Auto-Pilot").base() - 1;
  std::vector<std::string> first_run(lines.begin(), second);
  EXPECT_TRUE(has_line(first_run, "    " + board.text(records::kTextPacketCopyFailed)))
      << read_file(board.callers_log());
  EXPECT_TRUE(has_line(first_run, "      " + local + ": No space left on device")) << read_file(board.callers_log());
  EXPECT_EQ(get16(read_file(board.home() + "USERS.PEL"), 111), 1) << "one packet delivered, by the second event";
}

TEST(AutoPilot, NothingWaitingAndNothingNew) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  auto first = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                   board.home(), 60000);
  ASSERT_EQ(first.exit_code, 0);
  const std::string packet = read_file(board.local_dir() + "SAMPLE.QWK");
  ASSERT_FALSE(packet.empty());
  const std::string users = read_file(board.home() + "USERS.PEL");

  auto second = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                    board.home(), 60000);
  ASSERT_EQ(second.exit_code, 0);
  auto lines = log_lines(board.callers_log());
  ASSERT_GE(lines.size(), 4u);
  // The second run's lines: opened, Auto-Pilot, no messages, closed.
  std::vector<std::string> tail(lines.end() - 4, lines.end());
  EXPECT_EQ(tail[1], "    Pelorin Auto-Pilot");
  EXPECT_EQ(tail[2], "    No Messages Found.");
  EXPECT_EQ(read_file(board.local_dir() + "SAMPLE.QWK"), packet);
  EXPECT_EQ(read_file(board.home() + "USERS.PEL"), users) << "nothing else changes";
}

TEST(AutoPilot, NewCallerScreenDoesNotHoldTheEvent) {
  SampleBoard board(true);
  ASSERT_TRUE(board.ok());
  ASSERT_TRUE(file_exists(board.home() + "NEWUSER"));
  // Nobody is at the keyboard: a wait for Enter would last until the
  // five-minute keyboard time-out, far past this run's limit.
  auto run = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                 board.home(), 30000);
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_TRUE(file_exists(board.local_dir() + "SAMPLE.QWK"));
  EXPECT_EQ(read_file(board.home() + "USERS.PEL").size(), 128u);
}

}  // namespace
}  // namespace tests
