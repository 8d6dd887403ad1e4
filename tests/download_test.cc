// The D command end to end: a real scan of the sample board, the packet
// built with pelzip and sent with sz to an rz on the caller's side, or
// copied into LOCALDIR in a local session; pointers advance only then.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "host/process.h"
#include "records/text_entries.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"
#include "tests/support/message_base.h"
#include "tests/support/reply_packet.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

// Joe Caller with Zmodem and conference 1 selected for all messages.
std::string joe_record() {
  std::string r = user_record("Joe Caller");
  // The record is patched by byte offset: 104 holds the protocol letter and 105, set in the
  // Info-ZIP test, the digit of the chosen archiver. Later tests overwrite 104 with a blank for no
  // protocol, or with B for a protocol of their own.
  r[104] = 'Z';
  r[40] = 1;
  return r;
}

// Fills the first %d of a board text. The format must contain one: without it find gives npos and
// replace throws std::out_of_range.
std::string with_number(std::string format, int n) { return format.replace(format.find("%d"), 2, std::to_string(n)); }

// Each test gets a fresh fixture and so its own board. The usual path is start, wait for the
// prompt, send commands, receive_with_rz for a remote download, then quit and compare the files
// left on disk.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    write_file(board_.home() + "USERS.PEL", joe_record());
    // Both marks are read before a door runs. After the session a test expects the stored pointer
    // to equal high_ when the packet was delivered, or start_pointer_ when it was declined.
    high_ = high_message_number(board_.msgs(), 1);
    start_pointer_ = read_last_read(board_.msgs(), 1, 1);
    // The two must differ, or a pointer that moved could not be told from one that stayed.
    ASSERT_LT(start_pointer_, high_) << "the caller has new mail in conference 1";
  }

  // Starts the door on the given drop file and hands the running session to the caller. With pty
  // set, the line is a pseudo-terminal, the PELORIN_CONSOLE setting is removed and TERM is set to
  // xterm.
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
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. A
    // failed start therefore shows up again at the test's first read.
    EXPECT_TRUE(s->start(o)) << s->error();
    return s;
  }

  // Plays the caller's rz on the door's line until the file is in.
  void receive_with_rz(host::testing::ChildSession& s) {
    // The test reads the line up to the abort hint, then leaves it to rz, so that the two do not
    // compete for the transfer's bytes. A failed ASSERT here ends this helper only; the test that
    // called it goes on.
    ASSERT_TRUE(s.read_until(kAbortHint, kWaitMs)) << s.output();
    std::filesystem::create_directories(caller_dir());
    EXPECT_EQ(run_on_line(s.line_fd(), caller_dir(), "rz -b -q -y"), 0);
  }

  std::string caller_dir() const { return board_.scratch() + "caller/"; }
  // Takes the count from the scan summary on the screen, or -1 when there is none. The search
  // stops at the first match, so after two scans in one session it still gives the count of the
  // first.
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
  EXPECT_NE(out.find("SAMPLE.QWK " + board_.text(records::kTextTransferSucceeded) + "\r\n"), std::string::npos) << out;

  // The caller has the very packet the door built (a copy stays in the home).
  const std::string sent = read_file(caller_dir() + "SAMPLE.QWK");
  EXPECT_FALSE(sent.empty());
  EXPECT_EQ(sent, read_file(board_.home() + "SAMPLE.QWK"));

  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), high_) << "pointers advance once the caller has the packet";
  const std::string record = read_file(board_.home() + "USERS.PEL");
  EXPECT_EQ(mail::parse_user(record).qwk_count, 1);
  auto lines = log_lines(board_.callers_log());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    Found " + std::to_string(n) + " messages."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    " + board_.text(records::kTextTransferSucceeded)), lines.end());
}

// What an offline reader shows: Info-ZIP's unzip opens the packet, and
// every message of every conference the caller reads is there as the board
// holds it (read from the base files here), found through its index too.
TEST_F(DownloadTest, OfflineReaderSeesEveryMessageAsTheBoardHoldsIt) {
  const int kConferences = 6;
  std::vector<std::pair<int, int>> all_conferences;
  // Indexed directly by conference number, 1 to 6, so slot 0 stays unused. These are the pointers
  // before the scan: a message in the packet must be numbered above its conference's entry.
  int before[kConferences + 1] = {};
  for (int c = 1; c <= kConferences; ++c) {
    all_conferences.push_back({c, 1});
    before[c] = read_last_read(board_.msgs(), c, 1);
  }
  // Replaces the record written by SetUp, which selects conference 1 alone, with one that selects
  // all six.
  write_file(board_.home() + "USERS.PEL", mail::caller_record("Joe Caller", all_conferences));
  auto s = start(board_.remote_door_sys());
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("D;Y\r"));
  receive_with_rz(*s);
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();
  const int scanned = scanned_count(s->output());
  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);

  const std::string dir = board_.scratch() + "reader/";
  ASSERT_TRUE(mail::unzip_to(caller_dir() + "SAMPLE.QWK", dir));
  std::string problems;
  const auto messages = mail::parse_messages_dat(read_file(dir + "MESSAGES.DAT"), &problems);
  EXPECT_EQ(problems, "");
  // The count shown on the screen and the number of headers in the packet must agree. Fatal, since
  // the comparisons below make little sense on a packet of the wrong size.
  ASSERT_EQ(static_cast<int>(messages.size()), scanned);

  auto upper = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t;
  };
  // The cut comes before the trim, so a blank that lands in column 25 goes too. For a text of
  // blanks find_last_not_of gives npos, npos + 1 wraps to 0, and the result is empty.
  auto field = [](std::string t) {  // a header field: cut to 25, trailing blanks dropped
    t = t.substr(0, 25);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  };
  // Texts compared word for word: a line end is a blank to a reader.
  auto board_words = [](const std::string& t) {
    std::string out;
    // The stored text ends at its first NUL; what follows is padding and is not compared.
    for (size_t i = 0; i < t.size() && t[i] != '\0'; ++i) {
      // A \x01 byte becomes one blank and swallows a single blank after it, so a line end followed
      // by a space counts as one word gap, not two.
      if (t[i] == '\x01') {
        out += ' ';
        if (i + 1 < t.size() && t[i + 1] == ' ') ++i;
      } else {
        out += t[i];
      }
    }
    return out.substr(0, out.find_last_not_of(' ') + 1);
  };
  // In the packet the byte \xE3 ends a line. It becomes a blank, as \x01 does in board_words, so
  // both sides come out in the same form.
  auto packet_words = [](std::string t) {
    for (char& ch : t)
      if (ch == '\xE3') ch = ' ';
    return t.substr(0, t.find_last_not_of(' ') + 1);
  };
  // Decodes a four-byte Microsoft Binary Format number: three mantissa bytes, low byte first, then
  // the exponent. The mantissa's top bit is implied, so 0x80 is put back. Bytes 00 00 20 83 give
  // mantissa 0xA00000 and exponent 131; shifted right by 152 - 131 = 21 bits that is 5.
  auto mbf = [](const std::string& r) {
    const int exponent = static_cast<uint8_t>(r[3]);
    // Exponent 0 means zero whatever the mantissa holds. The L matters: all returns of the lambda
    // must have the same type, long.
    if (exponent == 0) return 0L;
    long mantissa =
        static_cast<uint8_t>(r[0]) | (static_cast<uint8_t>(r[1]) << 8) | ((static_cast<uint8_t>(r[2]) | 0x80) << 16);
    return exponent >= 152 ? mantissa << (exponent - 152) : mantissa >> (152 - exponent);
  };

  // Caches each conference's base, so it is read from disk once however many of its messages are
  // in the packet.
  std::map<int, mail::StoredBase> bases;
  std::map<int, std::vector<int>> header_blocks;  // per conference, in packet order
  std::vector<int> personal_blocks;
  std::set<std::pair<int, int>> in_packet;
  for (const auto& m : messages) {
    SCOPED_TRACE("conference " + std::to_string(m.conference) + " message " + std::to_string(m.number));
    if (!bases.count(m.conference)) bases[m.conference] = mail::read_base(board_.msgs(), m.conference);
    const auto& stored = bases[m.conference].messages;
    auto b = std::find_if(stored.begin(), stored.end(), [&](const auto& x) { return x.number == m.number; });
    // Fatal, because b is dereferenced in the checks that follow.
    ASSERT_NE(b, stored.end());
    EXPECT_FALSE(b->deleted);
    EXPECT_GT(m.number, before[m.conference]);
    EXPECT_EQ(m.to, field(upper(b->to)));
    EXPECT_EQ(m.from, field(upper(b->from)));
    EXPECT_EQ(m.subject, field(b->subject));
    EXPECT_EQ(m.date, b->date);
    EXPECT_EQ(m.time, b->time.substr(0, 5));
    // Private mail shows + once received and * before; public mail shows - once received and a
    // blank before.
    EXPECT_EQ(m.status, b->priv ? (b->received ? '+' : '*') : (b->received ? '-' : ' '));
    // A reference counts only when the thread flag is set and points to an earlier message.
    // Message 12 with thread 7 gives 7; with thread 12, itself, it gives 0.
    EXPECT_EQ(m.reference, b->thread_flag && b->thread < b->number ? b->thread : 0);
    // Longer texts are left out of the word comparison; their headers have been checked above all
    // the same.
    if (b->text.size() <= 65536) {
      EXPECT_EQ(packet_words(m.text), board_words(b->text));
    }
    header_blocks[m.conference].push_back(m.header_block);
    // Compares the full name, before any cut to 25 characters. Blocks are added in packet order,
    // the order PERSONAL.NDX must have.
    if (upper(b->to) == "JOE CALLER") personal_blocks.push_back(m.header_block);
    in_packet.insert({m.conference, m.number});
  }

  // The sample board gives the reader more than one conference, private
  // mail for the caller and replies.
  EXPECT_GT(header_blocks.size(), 1u);
  // Guards the loop above: without a received private message and a reply, those cases of the
  // status and reference checks would pass without being tried.
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const auto& m) { return m.status == '+'; }));
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const auto& m) { return m.reference > 0; }));

  // Every public, live, local message the caller did not write is there, for
  // each conference the packet lists.
  const std::string control = read_file(dir + "CONTROL.DAT");
  // The loop above went from packet to base; this one goes from base to packet, and so catches
  // messages that were left out.
  for (int c = 1; c <= kConferences; ++c) {
    // The number must stand on a line of its own, so 1 does not match inside 11. The search begins
    // at the caller's name, past the earlier lines, where a bare number could mean something else.
    const std::string listed = "\r\n" + std::to_string(c) + "\r\n";
    if (control.find(listed, control.find("JOE CALLER")) == std::string::npos) continue;
    for (const auto& b : mail::read_base(board_.msgs(), c).messages) {
      if (b.number <= before[c] || b.priv || b.deleted || b.echo || b.from == "Joe Caller") continue;
      EXPECT_TRUE(in_packet.count({c, b.number})) << "conference " << c << " message " << b.number;
    }
  }

  // The index files lead to the same headers.
  auto index_blocks = [&](const std::string& name) {
    std::vector<int> blocks;
    const std::string ndx = read_file(dir + name);
    EXPECT_EQ(ndx.size() % 5, 0u) << name;
    // Index records are five bytes: four for the header's block number and a fifth that is not
    // looked at here. A cut record at the end is skipped by the loop and reported by the size
    // check above.
    for (size_t at = 0; at + 5 <= ndx.size(); at += 5) blocks.push_back(static_cast<int>(mbf(ndx.substr(at, 4))));
    return blocks;
  };
  // Vectors are compared element by element, so an index with the right blocks in another order
  // fails as well.
  for (const auto& [conference, blocks] : header_blocks) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.NDX", conference);
    EXPECT_EQ(index_blocks(name), blocks) << name;
  }
  if (!personal_blocks.empty()) {
    EXPECT_EQ(index_blocks("PERSONAL.NDX"), personal_blocks);
  }
  for (const std::string& member : mail::zip_members(caller_dir() + "SAMPLE.QWK")) {
    // Seven characters means three digits and .NDX, which leaves PERSONAL.NDX out. A numbered
    // index for a conference without messages in the packet is an error.
    if (member.size() == 7 && member.substr(3) == ".NDX") {
      EXPECT_TRUE(header_blocks.count(std::stoi(member.substr(0, 3)))) << member << " indexes nothing";
    }
  }
  EXPECT_EQ(read_file(dir + "DOOR.ID"), read_file(board_.home() + "PELORIN.ID"));
}

// The shipped configuration's second format, Info-ZIP's zip: the door's
// "*.*" reaches it expanded, and the packet it makes is flat and whole.
TEST_F(DownloadTest, InfoZipAsTheCallersArchiver) {
  if (host::find_program("zip").empty()) GTEST_SKIP() << "needs zip";
  // Copies the PACK2 lines out of the shipped configuration instead of repeating them here, so the
  // test exercises what is really delivered. The check below pins -j, the zip option that drops
  // directory names.
  std::string pack2;
  for (const std::string& line : log_lines(source_path("data/PELORIN.CNF")))
    if (line.rfind("PACK2", 0) == 0) pack2 += line + "\r\n";
  ASSERT_NE(pack2.find("PACK2QWK=zip -j -q\r\n"), std::string::npos) << pack2;
  write_file(board_.home() + "PELORIN.CNF", read_file(board_.home() + "PELORIN.CNF") + pack2);
  std::string record = joe_record();
  record[105] = '2';
  write_file(board_.home() + "USERS.PEL", record);

  auto s = start(board_.remote_door_sys());
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("D;Y\r"));
  // Seeing this name on the line proves that digit 2 in the record picked the second archiver,
  // before the packet itself is opened.
  ASSERT_TRUE(s->read_until("ZIP (Info-ZIP)'ing SAMPLE.QWK, Please Wait..", kWaitMs)) << s->output();
  receive_with_rz(*s);
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);

  const std::vector<std::string> members = mail::zip_members(caller_dir() + "SAMPLE.QWK");
  for (const char* name : {"CONTROL.DAT", "DOOR.ID", "MESSAGES.DAT", "SAMPLE.PNT"})
    EXPECT_NE(std::find(members.begin(), members.end(), name), members.end()) << name;
  for (const std::string& m : members) {
    // A slash would mean stored directories. The packet must not hold itself either, which an
    // expanded "*.*" could bring in if the archive already stood in the directory.
    EXPECT_EQ(m.find('/'), std::string::npos) << m;
    EXPECT_NE(m, "SAMPLE.QWK");
  }
  const std::string dir = board_.scratch() + "zipped/";
  ASSERT_TRUE(mail::unzip_to(caller_dir() + "SAMPLE.QWK", dir));
  std::string problems;
  EXPECT_FALSE(mail::parse_messages_dat(read_file(dir + "MESSAGES.DAT"), &problems).empty());
  EXPECT_EQ(problems, "");
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), high_);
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
  const std::string waiting = "\033[1;37m\r\n" + with_number(board_.text(records::kTextPacketWaiting), n) +
                              "\r\n\033[1;33m" + board_.text(records::kTextDownloadOrRescan) + " ";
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
  // Includes the colour codes on both sides, so the whole question is pinned and a goodbye choice
  // could not slip in.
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
  // rz may still be draining the line when the goodbye prompt goes out, so
  // wait for the countdown, which repeats every second.
  ASSERT_TRUE(s->read_until(" seconds..", kWaitMs)) << s->output();
  // Escape cuts the countdown short. No Q is sent in this test, so the session's end comes from
  // the G typed ahead.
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
    ASSERT_TRUE(s->read_until(board_.text(records::kTextNoProtocol) + "\r\n", kWaitMs)) << command << s->output();
    ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  }
  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  EXPECT_EQ(mail::parse_user(read_file(board_.home() + "USERS.PEL")).rep_count, 0) << "no reply packet counted";
}

TEST_F(DownloadTest, LocalSessionCopiesIntoLocalDir) {
  auto s = start(board_.local_door_sys(), true);
  auto wait_for = [&](const std::string& text) { return wait_for_drawn(*s, text); };
  ASSERT_TRUE(wait_for("Command?")) << s->output();
  ASSERT_TRUE(s->send("D;Y\r"));
  ASSERT_TRUE(wait_for("Put SAMPLE.QWK where")) << strip_ansi(s->output());
  ASSERT_TRUE(s->send("\r"));  // Enter: LOCALDIR
  // Polls for up to 75 x 200 ms, 15 seconds. Waiting with read_for also keeps the terminal
  // drained, so the door cannot block on a full output buffer.
  for (int i = 0; i < 75 && !file_exists(board_.local_dir() + "SAMPLE.QWK"); ++i) s->read_for(200);
  ASSERT_TRUE(file_exists(board_.local_dir() + "SAMPLE.QWK"));
  // The file can exist before its last byte is written, so the door gets another half second
  // before Q. The contents are compared after it has ended.
  s->read_for(500);
  ASSERT_TRUE(s->send("Q\r"));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0) << s->stderr_output();
  EXPECT_EQ(read_file(board_.local_dir() + "SAMPLE.QWK"), read_file(board_.home() + "SAMPLE.QWK"));
  EXPECT_EQ(read_last_read(board_.msgs(), 1, 1), high_);
  EXPECT_EQ(mail::parse_user(read_file(board_.home() + "USERS.PEL")).qwk_count, 1);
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
    EXPECT_EQ(mail::parse_user(saved).qwk_count, 1) << c.name << ": the download itself counts";
    EXPECT_EQ(mail::parse_user(saved).rep_count, c.posted) << c.name;
    if (!c.posted) {
      EXPECT_NE(s.output().find(board.text(records::kTextPostingFailed) + "\r\n"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace tests
