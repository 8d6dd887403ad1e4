// The D command end to end: a real scan of the sample board, the packet
// built with pelzip and sent with sz to an rz on the caller's side, or
// copied into LOCALDIR in a local session; pointers advance only then.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "host/process.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/message_base.h"
#include "tests/support/reply_packet.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

const std::string kPrompt = "Pelorin Command? ";

int le16_at(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}

// Joe Caller with Zmodem and conference 1 selected for all messages.
std::string joe_record() {
  std::string r = user_record("Joe Caller");
  r[104] = 'Z';
  r[40] = 1;
  return r;
}

std::string with_number(std::string format, int n) {
  return format.replace(format.find("%d"), 2, std::to_string(n));
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    write_file(board_.home() + "USERS.PEL", joe_record());
    high_ = high_message_number(board_.msgs(), 1);
    start_pointer_ = read_last_read(board_.msgs(), 1, 1);
    ASSERT_LT(start_pointer_, high_) << "the caller has new mail in conference 1";
  }

  std::unique_ptr<host::testing::ChildSession> start(const std::string& door_sys, bool pty = false,
                                                     int clock_scale = 1) {
    auto o = board_.door_options({door_sys});
    o.env.push_back({"PELORIN_CLOCK_SCALE", std::to_string(clock_scale)});
    if (pty) {
      std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_CONSOLE"; });
      o.env.push_back({"TERM", "xterm"});
      o.line = host::testing::ChildOptions::LineKind::kPty;
    }
    auto s = std::make_unique<host::testing::ChildSession>();
    EXPECT_TRUE(s->start(o)) << s->error();
    return s;
  }

  // Plays the caller's rz on the door's line until the file is in.
  void receive_with_rz(host::testing::ChildSession& s) {
    ASSERT_TRUE(s.read_until("Hit <Ctrl-X> to abort...", kWaitMs)) << s.output();
    std::filesystem::create_directories(caller_dir());
    host::ChildStreams streams;
    streams.input_fd = s.line_fd();
    streams.output_fd = s.line_fd();
    streams.working_dir = caller_dir();
    int err = 0;
    EXPECT_EQ(host::run_child({"rz", "-b", "-q", "-y"}, streams, &err), 0) << err;
  }

  std::string caller_dir() const { return board_.scratch() + "caller/"; }
  int scanned_count(const std::string& out) const {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("      Total Messages: +(\\d+)\r\n"))) return -1;
    return std::stoi(m[1]);
  }

  SampleBoard board_;
  int high_ = 0;
  int start_pointer_ = 0;
};

TEST_F(DownloadTest, TypedAheadDownloadOverZmodem) {
  auto s = start(board_.remote_door_sys());
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("d;y\r"));
  receive_with_rz(*s);
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();
  const std::string& out = s->output();
  EXPECT_EQ(out.find("Download Packet?"), std::string::npos) << "the Y was typed ahead";
  int n = scanned_count(out);
  EXPECT_GT(n, 0) << out;
  EXPECT_NE(out.find("SAMPLE.QWK " + board_.text(59) + "\r\n"), std::string::npos) << out;

  // The caller has the very packet the door built (a copy stays in the home).
  const std::string sent = read_file(caller_dir() + "SAMPLE.QWK");
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(sent, read_file(board_.home() + "SAMPLE.QWK"));

  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), high_) << "pointers advance once the caller has the packet";
  const std::string record = read_file(board_.home() + "USERS.PEL");
  EXPECT_EQ(le16_at(record, 111), 1);
  auto lines = log_lines(board_.callers_log());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    Found " + std::to_string(n) + " messages."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    " + board_.text(59)), lines.end());
}

TEST_F(DownloadTest, DeclinedPacketWaitsAndIsOfferedAgain) {
  auto s = start(board_.remote_door_sys());
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  ASSERT_TRUE(s->send("D\r"));
  ASSERT_TRUE(s->read_until("Download Packet? <Y>es, <N>o, <G>oodbye when done? ", kWaitMs)) << s->output();
  int n = scanned_count(s->output());
  ASSERT_GT(n, 0);
  ASSERT_TRUE(s->send("n\r"));
  ASSERT_TRUE(s->read_until("n\r\nMessage pointers not updated.\r\n", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), start_pointer_);

  // D again: the waiting packet is offered; R scans afresh.
  // The sample caller takes colour: white for the count, yellow for the question.
  const std::string waiting =
      "\033[1;37m\r\n" + with_number(board_.text(50), n) + "\r\n\033[1;33m" + board_.text(51) + " ";
  ASSERT_TRUE(s->send("D\r"));
  ASSERT_TRUE(s->read_until("D\r\n" + waiting, kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("R\r"));
  ASSERT_TRUE(s->read_until("Download Packet? ", kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("N\r"));
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));

  // And D: the same packet is built now and sent.
  ASSERT_TRUE(s->send("D\r"));
  ASSERT_TRUE(s->read_until(waiting, kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("D\r"));
  receive_with_rz(*s);
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  EXPECT_FALSE(read_file(caller_dir() + "SAMPLE.QWK").empty());
  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), high_);
}

TEST_F(DownloadTest, NoByeOffersNoGoodbyeChoice) {
  write_file(board_.home() + "PELORIN.CNF", read_file(board_.home() + "PELORIN.CNF") + "NOBYE=Y\r\n");
  auto s = start(board_.remote_door_sys());
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  const std::string question = "\033[1;33mDownload Packet? <Y>es, <N>o? \033[0;37m";
  ASSERT_TRUE(s->send("D\r"));
  ASSERT_TRUE(s->read_until(question, kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("G\r"));  // not an answer here: asked again
  ASSERT_TRUE(s->read_until("G\r\n" + question, kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("N\r"));
  ASSERT_TRUE(s->read_until("Message pointers not updated.\r\n", kWaitMs));
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), start_pointer_);
}

TEST_F(DownloadTest, GoodbyeAfterTheDownload) {
  auto s = start(board_.remote_door_sys(), false, 10);
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  ASSERT_TRUE(s->send("D;G\r"));
  receive_with_rz(*s);
  ASSERT_TRUE(s->read_until("Hit <Esc> to Logoff now", kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("\x1b"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), high_);
}

TEST_F(DownloadTest, NoProtocolMeansNoScan) {
  std::string record = joe_record();
  record[104] = ' ';
  write_file(board_.home() + "USERS.PEL", record);
  auto s = start(board_.remote_door_sys());
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  for (const char* command : {"U\r", "P\r"}) {
    ASSERT_TRUE(s->send(command));
    ASSERT_TRUE(s->read_until(board_.text(52) + "\r\n", kWaitMs)) << command << s->output();
    ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  }
  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  EXPECT_EQ(le16_at(read_file(board_.home() + "USERS.PEL"), 109), 0) << "no reply packet counted";
}

TEST_F(DownloadTest, LocalSessionCopiesIntoLocalDir) {
  auto s = start(board_.local_door_sys(), true);
  auto wait_for = [&](const std::string& text) {
    for (int i = 0; i < 75; ++i) {
      if (strip_ansi(s->output()).find(text) != std::string::npos) return true;
      s->read_for(200);
    }
    return false;
  };
  ASSERT_TRUE(wait_for("Command?")) << s->output();
  ASSERT_TRUE(s->send("D;Y\r"));
  ASSERT_TRUE(wait_for("Put SAMPLE.QWK where")) << strip_ansi(s->output());
  ASSERT_TRUE(s->send("\r"));  // Enter: LOCALDIR
  for (int i = 0; i < 75 && !file_exists(board_.local_dir() + "SAMPLE.QWK"); ++i) s->read_for(200);
  ASSERT_TRUE(file_exists(board_.local_dir() + "SAMPLE.QWK"));
  s->read_for(500);
  ASSERT_TRUE(s->send("Q\r"));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0) << s->stderr_output();
  EXPECT_EQ(read_file(board_.local_dir() + "SAMPLE.QWK"), read_file(board_.home() + "SAMPLE.QWK"));
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), high_);
  EXPECT_EQ(le16_at(read_file(board_.home() + "USERS.PEL"), 111), 1);
}

// A bidirectional protocol brings a reply packet back with the download; it
// counts as received only when its replies were posted.
TEST(DownloadWithReturnedReply, PostedAndCountedOnlyWhenPostingWorks) {
  const struct {
    const char* name;
    const char* id_in_packet;
    int posted;
  } cases[] = {{"for this board", "SAMPLE", 1}, {"for another board", "OTHER", 0}};
  for (const auto& c : cases) {
    SampleBoard board;
    ASSERT_TRUE(board.ok());
    std::string record = joe_record();
    record[104] = 'B';
    write_file(board.home() + "USERS.PEL", record);
    const std::string caller = board.scratch() + "caller/";
    std::filesystem::create_directories(caller);
    Reply reply;
    reply.subject = "Came back with the packet";
    ASSERT_TRUE(write_reply_packet(caller + "SAMPLE.REP", "SAMPLE", {reply}, board.scratch(), c.id_in_packet));
    // The "protocol": the packet goes to the caller, the reply packet into WorkDir.
    write_file(board.scratch() + "bidir.sh",
               "cp \"$1\" " + caller + " && cp " + caller + "SAMPLE.REP \"$2/SAMPLE.REP\"\n");
    write_file(board.home() + "PELXFER.DAT",
               "(B) Bidirectional\r\nsh " + board.scratch() + "bidir.sh %F% %D%\r\nrz\r\n");
    const int before = message_count(board.msgs(), 1);

    host::testing::ChildSession s;
    ASSERT_TRUE(s.start(board.door_options({board.remote_door_sys()}))) << s.error();
    ASSERT_TRUE(s.read_until(kPrompt, kWaitMs)) << c.name << s.output();
    ASSERT_TRUE(s.send("D;Y\r"));
    ASSERT_TRUE(s.read_until(kPrompt, kWaitMs)) << c.name << s.output();
    ASSERT_TRUE(s.send("Q\r"));
    ASSERT_TRUE(s.read_to_eof(kWaitMs));
    EXPECT_EQ(s.wait_exit(kWaitMs), 0) << c.name;

    EXPECT_TRUE(file_exists(caller + "SAMPLE.QWK")) << c.name;
    EXPECT_EQ(message_count(board.msgs(), 1), before + c.posted) << c.name << s.output();
    const std::string saved = read_file(board.home() + "USERS.PEL");
    EXPECT_EQ(le16_at(saved, 111), 1) << c.name << ": the download itself counts";
    EXPECT_EQ(le16_at(saved, 109), c.posted) << c.name;
    if (!c.posted) {
      EXPECT_NE(s.output().find(board.text(40) + "\r\n"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace tests
