#include "reply/todoor_run.h"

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

// Twelve conferences, all selected to the caller and All, conference 4 not
// readable, 3 forced, messages 10-40 in conference 5.
struct Board {
  Board() {
    for (int n = 1; n <= 12; ++n) records::set_scan_mode(b.settings, n, 3);
    // Conference 7 starts at mode 0 so that adding it is a visible change; the others start at 3,
    // so a drop to 0 shows as well.
    records::set_scan_mode(b.settings, 7, 0);
    b.write_base(5, "", std::string(4 * 256, '\0'), idx_numbers({10, 20, 30, 40}));
    b.set(records::kForced, "3");
    spitfire::conference(b.table, 4)->name[0] = '\0';
  }
  void todoor(const std::string& text) const { b.dir().write("work/TODOOR.EXT", text); }
  int mode(int n) const { return records::get_scan_mode(b.settings, n); }
  ReplyBoard b{12};
};

// A control message with no text: the packet holds just its 128-byte header, with a block count of
// 1.
Reply subject_message(const char* subject, int conference) {
  Reply r;
  r.to = "PELORIN";
  r.subject = subject;
  r.conference = conference;
  return r;
}

// The same request sent as a control message and as a TODOOR.EXT line has
// the same effect, answer and log.
TEST(ToDoorRun, SameAsControlMessages) {
  struct Case {
    const char* line;
    const char* subject;
    int conference;
  } cases[] = {
      {"AREA 6 D", "DROP", 6},   {"AREA 3 D", "DROP", 3},   {"AREA 7 a", "ADD", 7},      {"AREA 4 a", "ADD", 4},
      {"RESET 5 0", "RESET", 5}, {"RESET 4 0", "RESET", 4}, {"AREA 200 D", "DROP", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Board as_message;
    as_message.b.write_msg(message_file({subject_message(c.subject, c.conference)}));
    EXPECT_EQ(as_message.b.post().count, 1);
    const std::string message_screen = as_message.b.shown.text();
    const std::string message_log = as_message.b.log();
    const records::UserSettings message_settings = as_message.b.settings;
    const int32_t message_pointer = as_message.b.last_read_slot(5);

    // Building this board points the door's one session and caller log at a new directory, so the
    // message run has to be over by now.
    Board as_todoor;
    // Just the 128-byte block with the BBSID: it has no replies, but identifies the packet as one
    // for this board.
    as_todoor.b.write_msg(message_file({}));
    as_todoor.todoor(std::string(c.line) + "\r\n");
    EXPECT_EQ(as_todoor.b.post().count, 1);
    EXPECT_EQ(as_todoor.b.shown.text(), message_screen);
    EXPECT_EQ(as_todoor.b.log(), message_log);
    // The explicit length of 64 compares the whole array; as C strings the comparison would end at
    // the first zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(as_todoor.b.settings.scan_mode), 64),
              std::string(reinterpret_cast<const char*>(message_settings.scan_mode), 64));
    EXPECT_EQ(as_todoor.b.last_read_slot(5), message_pointer);
    EXPECT_TRUE(records::qwke(as_todoor.b.settings));
    EXPECT_FALSE(records::qwke(message_settings));
  }
}

// The messages run from 10 to 40, so RESET 5 15 stores 40 - 15 = 25. A count of 100 would give -60
// and is held at 10, the same pointer that RESET without a count stores.
TEST(ToDoorRun, ModesAndPointers) {
  struct Case {
    const char* text;
    int conference, mode;
    int32_t pointer;  // conference 5's stored pointer, -1 untouched
    const char* shown;
  } cases[] = {
      {"AREA 7 p\r\n", 7, 2, -1, "added 7\n"},         {"AREA 6 g\r\n", 6, 3, -1, "added 6\n"},
      {"AREA 6 a\r\n", 6, 1, -1, "added 6\n"},  // not the lower bit only
      {"RESET 5\r\n", 5, 3, 10, "pointer 5 10\n"},     {"RESET 5 15\r\n", 5, 3, 25, "pointer 5 25\n"},
      {"RESET 5 100\r\n", 5, 3, 10, "pointer 5 10\n"}, {"AREA 5 a\r\nAREA 5 D\r\n", 5, 0, -1, "added 5\ndropped 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Board board;
    // No request here stores -1, so finding it afterwards proves that an AREA line left the
    // pointer alone.
    board.b.set_last_read_slot(5, -1);
    board.b.write_msg(message_file({}));
    board.todoor(c.text);
    (void)board.b.post();
    EXPECT_EQ(board.mode(c.conference), c.mode);
    EXPECT_EQ(board.b.last_read_slot(5), c.pointer);
    EXPECT_NE(board.b.shown.text().find(c.shown), std::string::npos) << board.b.shown.text();
  }
}

// Lines that cannot be read are logged once each and never stop the rest;
// the count of requests is in the result beside the replies.
TEST(ToDoorRun, HostileFileUnderPosting) {
  Board board;
  Reply reply;
  reply.conference = 2;
  reply.text = "Hello";
  board.b.write_msg(message_file({reply}));
  // The length of 11 keeps the bytes after the NUL, which would otherwise end the literal at "AREA
  // 8".
  const std::string nul_line("AREA 8\0 D\r\n", 11);
  board.todoor(std::string(65536, 'x') + "\r\nAREA 300 D\r\nAREA 0 a\r\n" + nul_line + "AREA 6 D\r\nAREA 6 D\r\n" +
               "ATTACH file.zip\r\nAREA 9 Q\r\nRESET\r\nAREA 8 D\r\n");
  // One posted reply plus three requests; the second drop of conference 6 counts although it
  // changes nothing.
  EXPECT_EQ(board.b.post().count, 1 + 3);
  EXPECT_EQ(board.b.count(2), 1);
  EXPECT_EQ(board.mode(6), 0);
  EXPECT_EQ(board.mode(8), 0);
  EXPECT_EQ(board.mode(9), 3);
  const std::string log = board.b.log();
  for (int line : {1, 2, 3, 4, 9})
    EXPECT_NE(log.find("* TODOOR.EXT line " + std::to_string(line) + " ignored"), std::string::npos) << line;
  for (int line : {5, 6, 7, 8, 10})
    EXPECT_EQ(log.find("* TODOOR.EXT line " + std::to_string(line) + " ignored"), std::string::npos) << line;
  // The conference listed twice is answered twice, after the posted reply.
  const std::string shown = board.b.shown.text();
  const size_t first = shown.find("dropped 6\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(shown.find("dropped 6\n", first + 1), std::string::npos);
  EXPECT_LT(shown.find("Hello"), first);
}

TEST(ToDoorRun, PacketsWithoutReplies) {
  {
    SCOPED_TRACE("no message file at all");
    Board board;
    board.todoor("AREA 6 D\r\n");
    EXPECT_EQ(board.b.post().count, 1);
    EXPECT_EQ(board.mode(6), 0);
    EXPECT_TRUE(records::qwke(board.b.settings));
    EXPECT_EQ(board.b.log().find("TEXT22"), std::string::npos);
  }
  {
    SCOPED_TRACE("an empty TODOOR.EXT still says the reader speaks QWKE");
    Board board;
    board.b.write_msg(message_file({}));
    board.todoor("");
    // The setting is switched on before the file's bytes are read, so a file with no requests
    // gives a count of 0 and still sets it.
    EXPECT_EQ(board.b.post().count, 0);
    EXPECT_TRUE(records::qwke(board.b.settings));
  }
  {
    SCOPED_TRACE("a packet for another board changes nothing");
    Board board;
    board.b.write_msg(message_file({}, "OTHER"));
    board.todoor("AREA 6 D\r\n");
    EXPECT_EQ(board.b.post().count, 0);
    EXPECT_EQ(board.mode(6), 3);
    EXPECT_FALSE(records::qwke(board.b.settings));
  }
  {
    SCOPED_TRACE("without TODOOR.EXT the setting stays");
    Board board;
    board.b.write_msg(message_file({}));
    (void)board.b.post();
    EXPECT_FALSE(records::qwke(board.b.settings));
  }
}

}  // namespace
}  // namespace reply
