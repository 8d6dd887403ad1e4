/*
 * Sends control messages through whole posting runs on a test board and checks the scan modes,
 * pointers, settings and shown lines they leave behind. Two helpers build the replies: one puts
 * commands in the text of a CONFIG message, the other puts a single command in the subject. Tests
 * on the fixture's board may post several times, and each post starts from the settings the last
 * one left. The two case lists that post build a fresh board for each case, and the last test
 * calls parse_config_line alone.
 */
#include "reply/control_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "records/config.h"
#include "records/user_settings.h"
#include "reply/post_replies.h"
#include "reply/reply_test_board.h"

namespace reply {
namespace {

using testing::idx_numbers;
using testing::le32;
using testing::message_file;
using testing::Reply;
using testing::ReplyBoard;

Reply config_message(const std::string& text, const char* to = "PELORIN") {
  Reply r;
  r.to = to;
  r.subject = "CONFIG";
  r.text = text;
  return r;
}

Reply subject_message(const char* subject, int conference) {
  Reply r;
  r.to = "QMAIL";
  r.subject = subject;
  r.conference = conference;
  // Must be passed over by block count, or the next reply's header would not be found.
  r.text = "ignored text\nof two lines";
  return r;
}

class ControlMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 12; ++n) records::set_scan_mode(board.settings, n, 3);
    // Message numbers have gaps of ten, so a RESET result shows whether numbers or positions were
    // counted.
    board.write_base(5, "", std::string(4 * 256, '\0'), idx_numbers({10, 20, 30, 40}));
    board.write_base(12, "", std::string(2 * 256, '\0'), idx_numbers({7, 9}));
  }
  int mode(int n) { return records::get_scan_mode(board.settings, n); }
  // Returns replies posted plus control messages handled, not the posted count shown to the
  // caller.
  uint16_t post(const std::vector<Reply>& replies) {
    board.write_msg(message_file(replies));
    return board.post().count;
  }
  ReplyBoard board{12};
};

TEST_F(ControlMessagesTest, ConfigLinesInAnyCase) {
  // ADD without a mode sets only the lower bit: 0 becomes 1, and 2 becomes 3.
  records::set_scan_mode(board.settings, 5, 0);
  records::set_scan_mode(board.settings, 6, 2);
  board.settings.max_per_packet = 50;
  // Four commands and an empty line still count as one handled message.
  EXPECT_EQ(post({config_message("add 5\nAdd 6\n\ndrop 7\nmaxnumber 0\n")}), 1);
  EXPECT_EQ(mode(5), 1);
  EXPECT_EQ(mode(6), 3);
  EXPECT_EQ(mode(7), 0);
  EXPECT_EQ(board.settings.max_per_packet, 0);
  EXPECT_EQ(board.shown.text(),
            "posting\n"
            "listing\n"
            "added 5\n"
            "added 6\n"
            "dropped 7\n"
            "max 0\n"
            "count 0\n");  // counted in the result only
}

TEST_F(ControlMessagesTest, ConfigAnswers) {
  struct Case {
    std::string line;
    std::string shown;
  };
  // A RESET value below zero counts back from the highest number (40 - 20 = 20), 0 gives the
  // highest itself, and a positive value is the message number wanted. ADD 5X reads the digits and
  // ignores the rest.
  const Case cases[] = {
      {"DROP 3", "forced 3"},         {"ADD 0", "invalid 0"},          {"DROP 0", "invalid 0"},
      {"ADD 300", "invalid 300"},     {"ADD 4", "denied add 4"},       {"ADD 5X", "added 5"},
      {"MAXNUMBER 25", "max 25"},     {"FILES ON", "files ON"},        {"FILES MAYBE", "files OFF"},
      {"BLTS ON", "blts ON"},         {"RESET 5 -20", "pointer 5 20"}, {"RESET 5 0", "pointer 5 40"},
      {"RESET 5 30", "pointer 5 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ReplyBoard b(12);
    b.write_base(5, "", std::string(4 * 256, '\0'), idx_numbers({10, 20, 30, 40}));
    // Conference 5 is forced too, yet ADD and RESET on it still work; only DROP is refused. The
    // blank before 3 does not hide it.
    b.set(records::kForced, "1, 3,5");
    // An empty name makes the conference one the caller may not add.
    spitfire::conference(b.table, 4)->name[0] = '\0';
    b.write_msg(message_file({config_message(c.line)}));
    EXPECT_EQ(b.post().count, 1);
    // Matching from the listing line to the count line proves the answer is the only output
    // between them.
    EXPECT_NE(b.shown.text().find("listing\n" + c.shown + "\ncount 0\n"), std::string::npos) << b.shown.text();
  }
}

TEST_F(ControlMessagesTest, ConfigSettingsAndPointers) {
  board.set(records::kForced, "3");
  board.settings.files_scan = 255;
  // The last command has no line end and is still carried out.
  post({config_message("DROP 3\nFILES ON\nBLTS ON\nMAXNUMBER -4\nRESET 5 -20")});
  EXPECT_EQ(mode(3), 3);
  EXPECT_EQ(board.settings.files_scan, 1);  // area 1 only, not all
  EXPECT_EQ(board.settings.bulletin_scan, 1);
  // A negative maximum is stored as 0.
  EXPECT_EQ(board.settings.max_per_packet, 0);
  // The range was not loaded by any scan before: it is read first.
  EXPECT_EQ(spitfire::conference(board.table, 5)->last_read, 20);
  EXPECT_EQ(board.last_read_slot(5), 20);

  // The resets fail in turn for a missing value, for 40 - 35 = 5 lying below the first number 10,
  // and for 41 lying above the highest.
  post({config_message("files off\nblts off\nreset 5\nreset 5 -35\nreset 5 41\nnonsense 5")});
  EXPECT_EQ(board.settings.files_scan, 0);
  EXPECT_EQ(board.settings.bulletin_scan, 0);
  EXPECT_EQ(board.last_read_slot(5), 20);  // none of the resets was valid
  EXPECT_EQ(board.shown.text().find("pointer "), board.shown.text().rfind("pointer "));
}

TEST_F(ControlMessagesTest, SubjectsApplyToTheConferenceWrittenIn) {
  Reply after;
  after.to = "ALL";
  after.subject = "Ordinary";
  // Three control messages and one posted reply make 4; the unknown subject counts although it
  // does nothing.
  EXPECT_EQ(post({subject_message("DROP", 12), subject_message("RESET", 12), subject_message("whatever", 12), after}),
            4);
  EXPECT_EQ(mode(12), 0);
  EXPECT_EQ(spitfire::conference(board.table, 12)->last_read, 9);  // highest, though no scan loaded it
  EXPECT_EQ(board.last_read_slot(12), 9);
  ASSERT_EQ(board.count(1), 1);  // the text blocks of the control messages were read past
  EXPECT_EQ(testing::ltext_at(board.ptr(1, 0), 111), "Ordinary");
  EXPECT_EQ(board.shown.text(),
            "posting\n"
            "listing\n"
            "dropped 12\n"
            "pointer 12 9\n"
            "posted 1 All|Ordinary\n"
            "count 1\n");

  post({subject_message("ADD", 12)});
  EXPECT_EQ(mode(12), 1);
  board.set(records::kForced, "12");
  // Now that 12 is forced, DROP leaves the mode 1 set by the ADD before.
  post({subject_message("DROP", 12)});
  EXPECT_EQ(mode(12), 1);
  EXPECT_NE(board.shown.text().find("forced 12\n"), std::string::npos);
  spitfire::conference(board.table, 11)->name[0] = '\0';
  records::set_scan_mode(board.settings, 11, 0);
  post({subject_message("ADD", 11)});
  EXPECT_EQ(mode(11), 0);
}

TEST_F(ControlMessagesTest, DoorNamesNeedCapitalsAndTwoBlanks) {
  struct Case {
    std::string to;
    bool control;
  };
  // The field is padded with blanks, so a bare name is followed by the two it needs; "PELORIN X"
  // has only one.
  const Case cases[] = {
      {"PELORIN", true},  {"QMAIL", true},      {"MARKMAIL", true},
      {"Pelorin", false}, {"PELORIN X", false}, {"QMAILER", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ReplyBoard b(3);
    b.write_msg(message_file({config_message("ADD 2", c.to.c_str())}));
    EXPECT_EQ(b.post().count, 1);
    // The result is 1 either way, so only the message base tells a control message from an
    // ordinary reply.
    EXPECT_EQ(b.count(1), c.control ? 0 : 1);
  }
}

TEST(ParseConfigLine, Table) {
  struct Case {
    std::string line;
    ConfigVerb verb;
    int number;
    bool has_value;
    int value;
    int toggle;
  };
  // Numbers wrap to 16 bits: 70000 - 65536 = 4464. Negative ones pass through, as the range is not
  // checked here. ON and OF are matched as beginnings, so ONX is on and OF is off.
  const Case cases[] = {
      {"ADD 5", ConfigVerb::kAdd, 5, false, 0, -1},
      {"  12 ADD 5", ConfigVerb::kAdd, 5, false, 0, -1},  // leading non-letters skipped
      {"ADD", ConfigVerb::kNone, 0, false, 0, -1},
      {"ADDX 5", ConfigVerb::kNone, 0, false, 0, -1},
      {"DROP -2", ConfigVerb::kDrop, -2, false, 0, -1},
      {"RESET 5 -20", ConfigVerb::kReset, 5, true, -20, -1},
      {"RESET 5", ConfigVerb::kReset, 5, false, 0, -1},
      {"RESET 5X 3", ConfigVerb::kReset, 5, false, 0, -1},
      {"MAXNUMBER 70000", ConfigVerb::kMaxNumber, 4464, false, 0, -1},  // a 16-bit number
      {"FILES ONX", ConfigVerb::kFiles, 0, false, 0, 1},
      {"FILES OF", ConfigVerb::kFiles, 0, false, 0, 0},
      {"BLTS NO", ConfigVerb::kBlts, 0, false, 0, -1},
      {"12345", ConfigVerb::kNone, 0, false, 0, -1},
      {"", ConfigVerb::kNone, 0, false, 0, -1},
  };
  for (const Case& c : cases) {
    ConfigCommand cmd = parse_config_line(c.line);
    EXPECT_EQ(cmd.verb, c.verb) << c.line;
    EXPECT_EQ(cmd.number, c.number) << c.line;
    EXPECT_EQ(cmd.has_value, c.has_value) << c.line;
    EXPECT_EQ(cmd.value, c.value) << c.line;
    EXPECT_EQ(cmd.toggle, c.toggle) << c.line;
  }
}

}  // namespace
}  // namespace reply
