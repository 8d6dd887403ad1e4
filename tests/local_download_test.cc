// The waiting packet at the local keyboard: a scan that was not taken stays
// in the work directory; D sends that very scan (built then), R throws it
// away and scans again. Copies go into LOCALDIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

namespace fs = std::filesystem;

class LocalDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!missing_programs({"unzip"}).empty()) GTEST_SKIP() << "needs unzip";
    DoorSys door;
    door.com = "COM0:";
    install_mail_home(home_, {}, door);
    write_base(4);
    home_.write_home("USERS.PEL", caller_record("JOHN CALLER", {{1, 1}}, ' '));
  }

  // Conference 1 with messages 1..count; the caller has read message 1.
  void write_base(int count) {
    std::vector<Message> messages;
    for (int i = 1; i <= count; ++i) messages.push_back({"SYSOP", "ALL", "Subject " + std::to_string(i), "Text."});
    const int pointer = file_exists(msgs_dir(home_) + base_file(1, ".LMR")) ? read_last_read(msgs_dir(home_), 1, 1) : 1;
    write_message_base(msgs_dir(home_), 1, messages);
    set_last_read(msgs_dir(home_), 1, 1, pointer);
  }

  void start() {
    host::testing::ChildOptions o = home_.door_options({home_.door_sys_path()});
    std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_CONSOLE"; });
    o.env.push_back({"TERM", "xterm"});
    o.line = host::testing::ChildOptions::LineKind::kPty;
    ASSERT_TRUE(s_->start(o)) << s_->error();
    ASSERT_TRUE(wait_for("Command?")) << s_->output();
  }

  // The sysop terminal is drawn with cursor moves between the cells: look
  // for text in what was drawn since the last key typed.
  bool wait_for(const std::string& text) { return wait_for_drawn(*s_, text, mark_); }
  void type(const std::string& keys) {
    mark_ = s_->output().size();
    ASSERT_TRUE(s_->send(keys));
  }
  std::string drawn() const { return strip_ansi(s_->output().substr(mark_)); }

  // Subjects of the messages in a packet, in order.
  std::vector<std::string> packet_subjects(const std::string& qwk) {
    const std::string dir = home_.root() + "unpacked" + std::to_string(++unpacked_) + "/";
    EXPECT_TRUE(unzip_to(qwk, dir)) << qwk;
    std::string problems;
    std::vector<std::string> subjects;
    for (const auto& m : parse_messages_dat(read_file(dir + "MESSAGES.DAT"), &problems)) subjects.push_back(m.subject);
    EXPECT_EQ(problems, "");
    return subjects;
  }

  void put_into_local_dir() {
    ASSERT_TRUE(wait_for("Put MAILBBS.QWK where")) << drawn();
    type("\r");
    for (int i = 0; i < 75 && !file_exists(local_qwk()); ++i) s_->read_for(200);
    ASSERT_TRUE(file_exists(local_qwk()));
    ASSERT_TRUE(wait_for("Command?")) << drawn();
  }

  std::string local_qwk() const { return home_.root() + "LOCAL/MAILBBS.QWK"; }
  int pointer() const { return read_last_read(msgs_dir(home_), 1, 1); }

  DoorHome home_;
  std::unique_ptr<host::testing::ChildSession> s_ = std::make_unique<host::testing::ChildSession>();
  size_t mark_ = 0;
  int unpacked_ = 0;
};

TEST_F(LocalDownloadTest, WaitingScanIsSentAsItWasOrRescanned) {
  start();
  // Scanned (messages 2-4), not taken.
  type("D\r");
  ASSERT_TRUE(wait_for("Download Packet?")) << drawn();
  type("N\r");
  ASSERT_TRUE(wait_for("Message pointers not updated.")) << drawn();
  ASSERT_TRUE(wait_for("Command?")) << drawn();
  EXPECT_TRUE(file_exists(work_dir(home_) + "MESSAGES.DAT"));
  EXPECT_FALSE(file_exists(work_dir(home_) + "MAILBBS.QWK")) << "nothing is packed before the caller says yes";
  EXPECT_EQ(pointer(), 1);

  // A message arrives meanwhile; D offers the waiting scan and sends it as it was.
  write_base(5);
  type("D\r");
  ASSERT_TRUE(wait_for("A packet of 3 messages is waiting.")) << drawn();
  ASSERT_TRUE(wait_for("Download it or Rescan?")) << drawn();
  type("D\r");
  put_into_local_dir();
  EXPECT_EQ(read_file(local_qwk()), read_file(home_.home() + "MAILBBS.QWK"));
  EXPECT_EQ(packet_subjects(local_qwk()), (std::vector<std::string>{"Subject 2", "Subject 3", "Subject 4"}));
  EXPECT_EQ(pointer(), 4) << "the pointer covers what was sent, not the message that came later";
  EXPECT_FALSE(file_exists(work_dir(home_) + "MESSAGES.DAT"));
  fs::remove(local_qwk());

  // Scanned again (message 5), not taken; another message arrives; R rescans.
  type("D\r");
  ASSERT_TRUE(wait_for("Download Packet?")) << drawn();
  type("N\r");
  ASSERT_TRUE(wait_for("Command?")) << drawn();
  write_base(6);
  type("D\r");
  ASSERT_TRUE(wait_for("A packet of 1 messages is waiting.")) << drawn();
  ASSERT_TRUE(wait_for("Download it or Rescan?")) << drawn();
  type("R\r");
  ASSERT_TRUE(wait_for("Download Packet?")) << drawn();
  EXPECT_EQ(pointer(), 4);
  type("Y\r");
  put_into_local_dir();
  EXPECT_EQ(packet_subjects(local_qwk()), (std::vector<std::string>{"Subject 5", "Subject 6"}));
  EXPECT_EQ(pointer(), 6);

  type("Q\r");
  EXPECT_EQ(s_->wait_exit(kWaitMs), 0) << s_->stderr_output();
  EXPECT_EQ(parse_user(home_.user_records().at(0)).qwk_count, 2);
}

// A packet limit ends a rescan before a conference that an earlier, unsent
// scan had read: that conference's pointer must stay where it was, since
// none of its messages are in the packet sent.
TEST_F(LocalDownloadTest, LimitedRescanLeavesUnscannedConferencesAlone) {
  write_message_base(msgs_dir(home_), 2, {{"SYSOP", "ALL", "Chat 1", "Text."}, {"SYSOP", "ALL", "Chat 2", "Text."}});
  std::string record = caller_record("JOHN CALLER", {{1, 1}, {2, 1}}, ' ');
  record[113] = 5;  // five messages a packet
  home_.write_home("USERS.PEL", record);
  start();
  // Scan one: messages 2-4 of conference 1 and both of conference 2; not taken.
  type("D\r");
  ASSERT_TRUE(wait_for("Download Packet?")) << drawn();
  type("N\r");
  ASSERT_TRUE(wait_for("Command?")) << drawn();
  // Conference 1 grows past the limit; the rescan stops there.
  write_base(7);
  type("D\r");
  ASSERT_TRUE(wait_for("Download it or Rescan?")) << drawn();
  type("R\r");
  ASSERT_TRUE(wait_for("Download Packet?")) << drawn();
  type("Y\r");
  put_into_local_dir();
  EXPECT_EQ(packet_subjects(local_qwk()),
            (std::vector<std::string>{"Subject 2", "Subject 3", "Subject 4", "Subject 5", "Subject 6"}));
  EXPECT_EQ(pointer(), 6);
  EXPECT_EQ(read_last_read(msgs_dir(home_), 2, 1), 0) << "conference 2 was not in the packet";
  type("Q\r");
  EXPECT_EQ(s_->wait_exit(kWaitMs), 0) << s_->stderr_output();
}

// Each answer of the local copy dialog, and what it means for the pointers:
// they move only when the packet was stored.
TEST_F(LocalDownloadTest, EachAnswerOfTheCopyDialog) {
  const std::string local = home_.root() + "LOCAL/";
  const struct {
    const char* name;
    std::vector<std::string> existing;  // files in LOCAL before the run
    std::string where;                  // answer to "Put ... where"
    std::string overwrite;              // answer to "Overwrite?", when asked
    std::string stored;                 // where the packet must be, "" for nowhere
    std::string drawn;                  // text shown after the answers
  } cases[] = {
      {"Enter", {}, "\r", "", "LOCAL/MAILBBS.QWK", "MAILBBS.TEXT55"},
      {"Del", {}, "\033[3~", "", "", "Message pointers not updated."},
      {"typed directory", {}, "c:\\local\\pkts\r", "", "LOCAL/PKTS/MAILBBS.QWK", "MAILBBS.TEXT55"},
      {"missing directory, then Enter", {}, "c:\\nowhere\r\r", "", "LOCAL/MAILBBS.QWK", "MAILBBS.TEXT55"},
      {"overwrite Y", {"MAILBBS.QWK"}, "\r", "Y\r", "LOCAL/MAILBBS.QWK", "MAILBBS.TEXT55"},
      {"overwrite Enter", {"MAILBBS.QWK"}, "\r", "\r", "LOCAL/MAILBBS.QWK", "MAILBBS.TEXT55"},
      {"overwrite N", {"MAILBBS.QWK"}, "\r", "N\r", "", "Message pointers not updated."},
      {"I: first free number", {"MAILBBS.QWK", "MAILBBS.QW0"}, "\r", "I\r", "LOCAL/MAILBBS.QW1", "Successful copy: "},
      {"I: every number taken",
       {"MAILBBS.QWK", "MAILBBS.QW0", "MAILBBS.QW1", "MAILBBS.QW2", "MAILBBS.QW3", "MAILBBS.QW4", "MAILBBS.QW5",
        "MAILBBS.QW6", "MAILBBS.QW7", "MAILBBS.QW8", "MAILBBS.QW9"},
       "\r",
       "I\r",
       "",
       "Message pointers not updated."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(local);
    fs::create_directories(local + "PKTS");
    for (const std::string& name : c.existing) write_file(local + name, "old");
    set_last_read(msgs_dir(home_), 1, 1, 1);
    s_ = std::make_unique<host::testing::ChildSession>();
    mark_ = 0;
    start();
    type("D;Y\r");
    ASSERT_TRUE(wait_for("Put MAILBBS.QWK where [Enter=C:\\LOCAL\\,Del=Abort]? ")) << drawn();
    type(c.where);
    if (!c.overwrite.empty()) {
      ASSERT_TRUE(wait_for("exists. Overwrite? [Y/N/I] ")) << drawn();
      type(c.overwrite);
    }
    ASSERT_TRUE(wait_for(c.drawn)) << drawn();
    ASSERT_TRUE(wait_for("Command?")) << drawn();
    type("Q\r");
    EXPECT_EQ(s_->wait_exit(kWaitMs), 0) << s_->stderr_output();
    if (c.stored.empty()) {
      EXPECT_EQ(pointer(), 1);
      for (const std::string& name : c.existing) EXPECT_EQ(read_file(local + name), "old") << name;
    } else {
      EXPECT_EQ(read_file(home_.root() + c.stored), read_file(home_.home() + "MAILBBS.QWK"));
      EXPECT_EQ(packet_subjects(home_.root() + c.stored),
                (std::vector<std::string>{"Subject 2", "Subject 3", "Subject 4"}));
      EXPECT_EQ(pointer(), 4);
    }
  }
}

}  // namespace
}  // namespace tests::mail
