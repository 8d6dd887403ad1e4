// A reply packet made by the caller's side (the message file built byte by
// byte, packed with Info-ZIP's zip) sent with a real sz after U: the replies
// land in the bases record by record, and the same packet again is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/process.h"
#include "host/testing/child_session.h"
#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

namespace fs = std::filesystem;

// The first ZRINIT header of the door's rz: from then on the line is the
// protocol's.
const std::string kRzStarted =
    "**\x18"
    "B01";
const std::string kDuplicate = "* Rejecting Duplicate REP packet.";

class MailUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_programs({"rz", "sz", "zip", "timeout"});
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    MailSetup setup;
    setup.conferences = {{"General"}, {"Public Only", 0, 0, 1}, {"Echoes", 0, 1, 0}};
    install_mail_home(home_, setup);
    write_message_base(msgs_dir(home_), 1,
                       {
                           {"SYSOP", "ALL", "Old one", "First."},
                           {"SYSOP", "ALL", "Old two", "Second."},
                           {"MARY SMITH", "ALL", "Old three", "Third."},
                       });
    write_message_base(msgs_dir(home_), 2, {{"SYSOP", "ALL", "Rules", "Be nice."}});
    write_message_base(msgs_dir(home_), 3, {});
    home_.write_home("USERS.PEL", caller_record("JOHN CALLER", {{1, 1}}));
    fs::create_directories(caller_dir());
  }

  std::string caller_dir() const { return home_.root() + "caller/"; }

  std::unique_ptr<host::testing::ChildSession> start() {
    auto s = start_door(home_);
    EXPECT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
    return s;
  }

  // U, then the caller's sz sends the packet; back at the prompt.
  void upload(host::testing::ChildSession& s, const std::string& packet) {
    ASSERT_TRUE(s.send("U\r"));
    ASSERT_TRUE(s.read_until(kAbortHint, kWaitMs)) << s.output();
    ASSERT_TRUE(s.read_until(kRzStarted, kWaitMs)) << s.output();
    EXPECT_EQ(run_on_line(s.line_fd(), caller_dir(), "timeout 60 sz -b -q " + packet), 0);
    ASSERT_TRUE(s.read_until(kPrompt, kWaitMs)) << s.output() << s.stderr_output();
  }

  DoorHome home_;
};

TEST_F(MailUploadTest, RepliesLandRecordByRecordAndTheSamePacketIsRefused) {
  std::vector<Reply> replies(8);
  replies[0] = {1, ' ', "SYSOP", "JOHN CALLER", "Re: Old two", "Thanks.\nSee you.", 2};
  replies[1] = {1, ' ', "MARY ANN DE WITT", "JOHN CALLER", "Re: Re: Old two", "Me too.", 4};
  replies[2] = {1, '*', "JOHN SMITH", "JOHN CALLER", "Private note", "Just us.", 99};
  replies[3] = {2, '+', "SYSOP", "JOHN CALLER", "Secret", "Not here."};
  replies[4] = {3, ' ', "ALL", "JOHN CALLER", "NE:Test", "Stays home."};
  replies[5] = {3, ' ', "ALL", "JOHN CALLER", "Echo me", "Goes out."};
  replies[6] = {0, ' ', "ALL", "JOHN CALLER", "Lost conference", "Lands in one."};
  replies[7] = {2, ' ', "ALL", "JOHN CALLER", "Long one", std::string(300, 'y') + "   "};
  write_file(caller_dir() + "MAILBBS.MSG", reply_message_file(kBbsId, replies));
  ASSERT_TRUE(zip_files(caller_dir(), "MAILBBS.REP", {"MAILBBS.MSG"}));
  const std::string packet = read_file(caller_dir() + "MAILBBS.REP");
  ASSERT_GE(packet.size(), 128u);
  const std::string dat1_before = read_file(msgs_dir(home_) + base_file(1, ".DAT"));

  auto s = start();
  upload(*s, "MAILBBS.REP");
  const std::string out = strip_ansi(s->output());
  EXPECT_NE(out.find("    -   Denied attempt to post message in conference 2\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("        7 Replies Posted.\r\n"), std::string::npos) << out;
  EXPECT_TRUE(work_files(home_).empty());

  // What each base must hold now, worked out from the packet alone.
  const uint32_t caller_crc = name_crc("JOHN CALLER");
  const struct {
    int conference;
    size_t index;
    int32_t number, thread;
    int thread_flag, thread_start, priv, echo;
    const char* to;
    const char* subject;
    std::string text;
  } expected[] = {
      // Old message 2 became the start of a thread.
      {1, 1, 2, 2, 1, 1, 0, 0, "ALL", "Old two", "Second."},
      {1, 3, 4, 2, 1, 0, 0, 0, "Sysop", "Re: Old two", "Thanks.\x01 See you.\x01"},
      // A reply to a reply joins the thread; the first reply is no new start.
      {1, 4, 5, 2, 1, 0, 0, 0, "Mary Ann De WITT", "Re: Re: Old two", "Me too.\x01"},
      // A reference that is not in the base starts a thread of its own.
      {1, 5, 6, 6, 0, 0, 1, 0, "John Smith", "Private note", "Just us.\x01"},
      {1, 6, 7, 7, 0, 0, 0, 0, "All", "Lost conference", "Lands in one.\x01"},
      {2, 1, 2, 2, 0, 0, 0, 0, "All", "Long one", std::string(300, 'y') + "   \x01"},
      // An empty base starts at 1; NE: keeps a message from the network.
      {3, 0, 1, 1, 0, 0, 0, 0, "All", "Test", "Stays home.\x01"},
      {3, 1, 2, 2, 0, 0, 0, 1, "All", "Echo me", "Goes out.\x01"},
  };
  const size_t counts[] = {0, 7, 2, 2};
  StoredBase bases[4];
  for (int c = 1; c <= 3; ++c) {
    bases[c] = read_base(msgs_dir(home_), c);
    EXPECT_EQ(bases[c].problems, "") << "conference " << c;
    EXPECT_EQ(bases[c].messages.size(), counts[c]) << "conference " << c;
  }
  for (const auto& e : expected) {
    ASSERT_LT(e.index, bases[e.conference].messages.size());
    const StoredMessage& m = bases[e.conference].messages[e.index];
    const std::string where = "conference " + std::to_string(e.conference) + " #" + std::to_string(e.number);
    EXPECT_EQ(m.number, e.number) << where;
    EXPECT_EQ(m.thread, e.thread) << where;
    EXPECT_EQ(m.thread_flag, e.thread_flag) << where;
    EXPECT_EQ(m.thread_start, e.thread_start) << where;
    EXPECT_EQ(m.priv, e.priv) << where;
    EXPECT_EQ(m.echo, e.echo) << where;
    EXPECT_EQ(m.to, e.to) << where;
    EXPECT_EQ(m.subject, e.subject) << where;
    EXPECT_EQ(m.text, e.text) << where;
    if (e.index < (e.conference == 1 ? 3u : e.conference == 2 ? 1u : 0u)) continue;  // an old message
    EXPECT_EQ(m.from, "JOHN CALLER") << where;
    EXPECT_EQ(m.to_copy, e.to) << where;
    EXPECT_EQ(m.conference, e.conference) << where;
    EXPECT_EQ(m.date_time_length, 17) << where;
    EXPECT_EQ(m.date, "12-20-26") << where;
    EXPECT_EQ(m.time, "10:30:00") << where;
    EXPECT_EQ(m.poster_mark, "") << where;
    EXPECT_EQ(m.deleted + m.received + m.reserved153 + m.reserved154, 0) << where;
    EXPECT_EQ(m.from_crc, caller_crc) << where;
    EXPECT_EQ(m.to_crc, name_crc(e.to)) << where;
    EXPECT_EQ(m.blocks, (static_cast<int>(e.text.size()) + 126) / 127) << where;
  }
  // The first new text starts at the first block past the old .DAT end.
  EXPECT_EQ(bases[1].messages[3].first_block, static_cast<int>(dat1_before.size() / 128));

  // The same packet again, in this call and in the next one.
  const size_t before_second = s->output().size();
  upload(*s, "MAILBBS.REP");
  EXPECT_NE(strip_ansi(s->output().substr(before_second)).find(kDuplicate), std::string::npos)
      << strip_ansi(s->output());
  quit_door(*s);
  StoredUser user = parse_user(home_.user_records().at(0));
  EXPECT_EQ(user.last_rep_crc, name_crc(packet.substr(0, 128)));
  EXPECT_EQ(user.rep_count, 2) << "a refused packet counts as received";

  auto again = start();
  upload(*again, "MAILBBS.REP");
  EXPECT_NE(strip_ansi(again->output()).find(kDuplicate), std::string::npos) << strip_ansi(again->output());
  quit_door(*again);
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(read_base(msgs_dir(home_), c).messages.size(), counts[c]) << "conference " << c << " posted twice";
  }
  EXPECT_EQ(parse_user(home_.user_records().at(0)).rep_count, 3);
  const auto log = log_lines(door_log(home_));
  EXPECT_EQ(std::count(log.begin(), log.end(), kDuplicate), 2) << read_file(door_log(home_));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Public Message entered in Conference 1"), 3);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Private Message entered in Conference 1"), 1);
}

// The whole round: the door builds a packet and its sz sends it, the caller's
// rz takes it, the caller answers two of its messages (the reply packet made
// from what the packet says, by the caller's side), sz sends that back after
// U, and the answers join the threads of the messages they answer.
TEST_F(MailUploadTest, RoundTripFromTheDoorsPacketBackIntoTheBase) {
  auto s = start();
  ASSERT_TRUE(s->send("D;Y\r"));
  ASSERT_TRUE(s->read_until(kAbortHint, kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until("rz\r", kWaitMs)) << s->output();
  ASSERT_EQ(run_on_line(s->line_fd(), caller_dir(), "timeout 60 rz -b -q"), 0);
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();

  const std::string unpacked = home_.root() + "reader/";
  ASSERT_TRUE(unzip_to(caller_dir() + "MAILBBS.QWK", unpacked));
  std::string problems;
  const std::vector<PacketMessage> got = parse_messages_dat(read_file(unpacked + "MESSAGES.DAT"), &problems);
  ASSERT_EQ(problems, "");
  ASSERT_EQ(got.size(), 3u);
  // Answer the newest message and the oldest, as a reader does: to the
  // sender, "Re: " and the subject, the number as the reference.
  std::vector<Reply> answers;
  for (const PacketMessage* m : {&got[2], &got[0]}) {
    Reply r;
    r.conference = m->conference;
    r.to = m->from;
    r.subject = "Re: " + m->subject;
    r.text = "About #" + std::to_string(m->number) + ":\nagreed.";
    r.reference = m->number;
    answers.push_back(r);
  }
  write_file(caller_dir() + "MAILBBS.MSG", reply_message_file(kBbsId, answers));
  ASSERT_TRUE(zip_files(caller_dir(), "MAILBBS.REP", {"MAILBBS.MSG"}));
  upload(*s, "MAILBBS.REP");
  EXPECT_NE(strip_ansi(s->output()).find("        2 Replies Posted.\r\n"), std::string::npos)
      << strip_ansi(s->output());
  quit_door(*s);

  const StoredBase base = read_base(msgs_dir(home_), 1);
  EXPECT_EQ(base.problems, "");
  ASSERT_EQ(base.messages.size(), 5u);
  const struct {
    size_t index;
    int32_t number, thread;
    int thread_flag, thread_start;
    const char* to;
    const char* subject;
    const char* text;
  } expected[] = {
      {0, 1, 1, 1, 1, "ALL", "Old one", "First."},
      {2, 3, 3, 1, 1, "ALL", "Old three", "Third."},
      {3, 4, 3, 1, 0, "Mary Smith", "Re: Old three", "About #3:\x01 agreed.\x01"},
      {4, 5, 1, 1, 0, "Sysop", "Re: Old one", "About #1:\x01 agreed.\x01"},
  };
  for (const auto& e : expected) {
    const StoredMessage& m = base.messages[e.index];
    EXPECT_EQ(m.number, e.number) << e.subject;
    EXPECT_EQ(m.idx_number, e.number) << e.subject;
    EXPECT_EQ(m.thread, e.thread) << e.subject;
    EXPECT_EQ(m.idx_thread, e.thread) << e.subject;
    EXPECT_EQ(m.thread_flag, e.thread_flag) << e.subject;
    EXPECT_EQ(m.thread_start, e.thread_start) << e.subject;
    EXPECT_EQ(m.to, e.to) << e.subject;
    EXPECT_EQ(m.subject, e.subject) << e.subject;
    EXPECT_EQ(m.text, e.text) << e.subject;
    if (e.number < 4) continue;
    EXPECT_EQ(m.from, "JOHN CALLER") << e.subject;
    EXPECT_EQ(m.from_crc, name_crc("JOHN CALLER")) << e.subject;
    EXPECT_EQ(m.to_crc, name_crc(e.to)) << e.subject;
    EXPECT_EQ(m.priv, 0) << e.subject;
  }
  EXPECT_EQ(base.messages[1].thread_flag, 0) << "a message nobody answered";
  // The download moved the pointer over the packet's messages.
  EXPECT_EQ(read_last_read(msgs_dir(home_), 1, 1), 3);
  const StoredUser user = parse_user(home_.user_records().at(0));
  EXPECT_EQ(user.qwk_count, 1);
  EXPECT_EQ(user.rep_count, 1);
}

TEST_F(MailUploadTest, PacketForAnotherBoardPostsNothing) {
  write_file(caller_dir() + "MAILBBS.MSG", reply_message_file("OTHERBBS", {Reply{}}));
  ASSERT_TRUE(zip_files(caller_dir(), "MAILBBS.REP", {"MAILBBS.MSG"}));
  auto s = start();
  upload(*s, "MAILBBS.REP");
  EXPECT_NE(strip_ansi(s->output()).find("This BBS ID= MAILBBS\r\nReceived ID= OTHERBBS\r\n"), std::string::npos)
      << strip_ansi(s->output());
  EXPECT_NE(strip_ansi(s->output()).find("TEXT23"), std::string::npos);
  EXPECT_NE(strip_ansi(s->output()).find("TEXT40"), std::string::npos) << "posting failed";
  quit_door(*s);
  EXPECT_EQ(read_base(msgs_dir(home_), 1).messages.size(), 3u);
}

// Replies addressed to the door change the caller's settings instead of
// being posted; the record keeps the changes after the call.
TEST_F(MailUploadTest, ControlMessagesChangeTheCallersSettings) {
  std::string record = caller_record("JOHN CALLER", {{1, 1}});
  record[115] = 1;  // new bulletins on
  record[117] = 0;  // new files off
  home_.write_home("USERS.PEL", record);
  const std::vector<Reply> replies = {
      // Before any scan: the pointer goes to the newest message all the same.
      {1, ' ', "QMAIL", "JOHN CALLER", "RESET", ""},
      {2, ' ', "PELORIN", "JOHN CALLER", "ADD", ""},
      {1, ' ', "PELORIN", "JOHN CALLER", "CONFIG",
       "maxnumber 25\n\nADD 3\nDrop 1\nADD 300\nfiles on\nBLTS off\nreset 1 -1"},
      {2, ' ', "MARKMAIL", "JOHN CALLER", "DROP", ""},
      {1, ' ', "Pelorin", "JOHN CALLER", "Not for the door", "Mixed case is a person."},
  };
  write_file(caller_dir() + "MAILBBS.MSG", reply_message_file(kBbsId, replies));
  ASSERT_TRUE(zip_files(caller_dir(), "MAILBBS.REP", {"MAILBBS.MSG"}));
  auto s = start();
  upload(*s, "MAILBBS.REP");
  const std::string out = strip_ansi(s->output());
  const std::string lines[] = {
      "    -   Conference #1 Pointer set to 3\r\n",
      "    -   Added Conference # 2\r\n",
      "    -   Maximum Number of Msgs set to 25\r\n",
      "    -   Added Conference # 3\r\n",
      "    -   Dropped Conference # 1\r\n",
      "    -   Invalid Conference # 300\r\n",
      "    -   New Files scan set to ON\r\n",
      "    -   New Bulletin scan set to OFF\r\n",
      "    -   Conference #1 Pointer set to 2\r\n",
      "    -   Dropped Conference # 2\r\n",
      "        1 Replies Posted.\r\n",
  };
  size_t at = 0;
  for (const auto& line : lines) {
    at = out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in order in\n" << out;
  }
  quit_door(*s);
  record = home_.user_records().at(0);
  EXPECT_EQ(static_cast<uint8_t>(record[40]), 1 << 4) << "conference 3 only";
  EXPECT_EQ(static_cast<uint8_t>(record[113]) | (static_cast<uint8_t>(record[114]) << 8), 25);
  EXPECT_EQ(record[115], 0) << "bulletins";
  EXPECT_EQ(record[117], 1) << "files: area 1";
  EXPECT_EQ(read_last_read(msgs_dir(home_), 1, 1), 2);
  const StoredBase base = read_base(msgs_dir(home_), 1);
  ASSERT_EQ(base.messages.size(), 4u);
  EXPECT_EQ(base.messages[3].to, "Pelorin");
  EXPECT_EQ(read_base(msgs_dir(home_), 2).messages.size(), 1u) << "the ADD message is not posted";
}

// A reply packet of a few hundred kilobytes over the line.
TEST_F(MailUploadTest, LargeReplyPacketArrivesWhole) {
  std::vector<Reply> replies;
  for (int i = 1; i <= 1000; ++i) {
    Reply r;
    r.subject = "Bulk " + std::to_string(i);
    r.text =
        std::string(static_cast<size_t>(100 + i % 400), static_cast<char>('a' + i % 26)) + "\nEnd " + std::to_string(i);
    replies.push_back(r);
  }
  write_file(caller_dir() + "MAILBBS.MSG", reply_message_file(kBbsId, replies));
  // Stored without compression, so the packet stays large on the line.
  ASSERT_EQ(host::testing::run_program_capture({host::find_program("zip"), "-q", "-0", "-j",
                                                caller_dir() + "MAILBBS.REP", caller_dir() + "MAILBBS.MSG"})
                .exit_code,
            0);
  ASSERT_GT(fs::file_size(caller_dir() + "MAILBBS.REP"), 300000u);
  auto s = start();
  upload(*s, "MAILBBS.REP");
  EXPECT_NE(strip_ansi(s->output()).find("        1000 Replies Posted.\r\n"), std::string::npos);
  quit_door(*s);
  const StoredBase base = read_base(msgs_dir(home_), 1);
  EXPECT_EQ(base.problems, "");
  ASSERT_EQ(base.messages.size(), 1003u);
  for (int i = 1; i <= 1000; ++i) {
    const StoredMessage& m = base.messages[static_cast<size_t>(i) + 2];
    EXPECT_EQ(m.number, i + 3);
    EXPECT_EQ(m.subject, "Bulk " + std::to_string(i));
    EXPECT_EQ(m.text, stored_reply_text(replies[static_cast<size_t>(i - 1)].text)) << i;
  }
}

}  // namespace
}  // namespace tests::mail
