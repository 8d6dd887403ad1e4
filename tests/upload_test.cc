// The U and P commands end to end: the caller's sz sends a reply packet or
// a pointer file, the door's rz takes it, and the board changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/process.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/message_base.h"
#include "tests/support/record_bytes.h"
#include "tests/support/reply_packet.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

class UploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    std::string r = user_record("Joe Caller");
    r[104] = 'Z';
    r[40] = 1;
    write_file(board_.home() + "USERS.PEL", r);
    std::filesystem::create_directories(caller_dir());
    auto o = board_.door_options({board_.remote_door_sys()});
    ASSERT_TRUE(s_.start(o)) << s_.error();
    ASSERT_TRUE(s_.read_until(kPrompt, kWaitMs)) << s_.output();
  }

  std::string caller_dir() const { return board_.scratch() + "caller/"; }

  // Types the command and plays the caller's sz with the file.
  void send_with_sz(const std::string& command, const std::string& file) {
    ASSERT_TRUE(s_.send(command));
    ASSERT_TRUE(s_.read_until("Hit <Ctrl-X> to abort...", kWaitMs)) << s_.output();
    EXPECT_EQ(run_on_line(s_.line_fd(), caller_dir(), "sz -b -q " + file), 0);
    ASSERT_TRUE(s_.read_until(kPrompt, kWaitMs)) << s_.output();
  }

  void quit() {
    ASSERT_TRUE(s_.send("Q\r"));
    ASSERT_TRUE(s_.read_to_eof(kWaitMs));
    EXPECT_EQ(s_.wait_exit(kWaitMs), 0);
  }

  SampleBoard board_;
  host::testing::ChildSession s_;
};

TEST_F(UploadTest, ReplyPacketIsPostedOnceAndCountedTwice) {
  Reply reply;
  reply.subject = "Uploaded reply";
  ASSERT_TRUE(write_reply_packet(caller_dir() + "SAMPLE.REP", board_.bbsid(), {reply}, board_.scratch()));
  const int before = message_count(board_.msgs(), 1);

  send_with_sz("U\r", "SAMPLE.REP");
  ASSERT_EQ(message_count(board_.msgs(), 1), before + 1) << s_.output();
  EXPECT_EQ(message_subject(board_.msgs(), 1, before), "Uploaded reply");

  // The same packet again is refused, but a packet did arrive.
  send_with_sz("U\r", "SAMPLE.REP");
  EXPECT_NE(s_.output().find("* Rejecting Duplicate REP packet.\r\n"), std::string::npos);
  EXPECT_EQ(message_count(board_.msgs(), 1), before + 1);
  quit();
  EXPECT_EQ(get16(read_file(board_.home() + "USERS.PEL"), 109), 2);
}

TEST_F(UploadTest, PointerFileResetsThePointers) {
  const int high = high_message_number(board_.msgs(), 1);
  ASSERT_GT(high, 3);
  // One number per conference of the table: conference 1 goes back to 3.
  std::string pnt = le32(3);
  for (int c = 2; c <= 6; ++c) pnt += le32(0);
  write_file(caller_dir() + "SAMPLE.PNT", pnt);
  send_with_sz("P\r", "SAMPLE.PNT");
  EXPECT_NE(s_.output().find("Resetting pointers...\r\n"), std::string::npos) << s_.output();
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), 3);
  quit();
}

// At the local keyboard no protocol is needed: the reply packet is copied
// from LOCALDIR.
TEST(LocalUpload, WithoutAProtocolFromLocalDir) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  std::string record = user_record("Joe Caller");
  record[104] = ' ';
  write_file(board.home() + "USERS.PEL", record);
  Reply reply;
  reply.subject = "Copied from LOCALDIR";
  ASSERT_TRUE(write_reply_packet(board.local_dir() + "SAMPLE.REP", board.bbsid(), {reply}, board.scratch()));
  const int before = message_count(board.msgs(), 1);

  auto o = board.door_options({board.local_door_sys()});
  std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_CONSOLE"; });
  o.env.push_back({"TERM", "xterm"});
  o.line = host::testing::ChildOptions::LineKind::kPty;
  host::testing::ChildSession s;
  ASSERT_TRUE(s.start(o)) << s.error();
  auto wait_for = [&](const std::string& text) { return wait_for_drawn(s, text); };
  ASSERT_TRUE(wait_for("Command?"));
  ASSERT_TRUE(s.send("U\r"));
  ASSERT_TRUE(wait_for("Where is SAMPLE.REP")) << strip_ansi(s.output());
  ASSERT_TRUE(s.send("\r"));
  for (int i = 0; i < 75 && message_count(board.msgs(), 1) == before; ++i) s.read_for(200);
  EXPECT_EQ(message_count(board.msgs(), 1), before + 1);
  s.read_for(500);
  ASSERT_TRUE(s.send("Q\r"));
  EXPECT_EQ(s.wait_exit(kWaitMs), 0);
  EXPECT_EQ(message_subject(board.msgs(), 1, before), "Copied from LOCALDIR");
  EXPECT_EQ(get16(read_file(board.home() + "USERS.PEL"), 109), 1);
}

}  // namespace
}  // namespace tests
