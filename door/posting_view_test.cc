/*
 * Checks ScreenPostingView against the text left on the door's local screen. The first test calls
 * single events, the second posts a whole message file through reply::post_replies, and the third
 * runs reply::unpack_rep with a spawn function that spoils the screen. Each test sets up its own
 * ReplyBoard and clears the shared screen before it starts, as leftovers from an earlier test
 * would show in the comparison.
 */
#include "door/posting_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/screen.h"
#include "host/testing/fake_env.h"
#include "records/config.h"
#include "reply/post_replies.h"
#include "reply/rep_intake.h"
#include "reply/reply_test_board.h"
#include "services/run_program.h"

namespace door {
namespace {

using reply::testing::clear_screen;
using reply::testing::message_file;
using reply::testing::Reply;
using reply::testing::ReplyBoard;
using reply::testing::screen_text;

// The screen's rows down to the last one written.
std::string shown() {
  std::string text = screen_text();
  // If the screen holds nothing but newlines, find_last_not_of gives npos, and npos + 1 wraps to
  // 0, so the whole text is erased and the result is a single newline.
  text.erase(text.find_last_not_of('\n') + 1);
  return text + "\n";
}

// What each event puts on the caller's screen.
TEST(ScreenPostingView, EachEventShowsItsLines) {
  struct Case {
    const char* what;
    std::function<void(ScreenPostingView&)> event;
    std::string screen;
  };
  const Case cases[] = {
      {"posting", [](ScreenPostingView& v) { v.posting_started(); }, "Processing message replies...\n"},
      {"wrong board", [](ScreenPostingView& v) { v.wrong_board("MYBBS", "mybbs"); },
       "This BBS ID= MYBBS\nReceived ID= mybbs\n"},
      {"listing head", [](ScreenPostingView& v) { v.listing_head(); },
       "\n Conf   Message To                    Subject\n" + std::string(63, '\xC4') + "\n"},
      {"public reply",
       [](ScreenPostingView& v) {
         // The fields are conference, private flag, addressee and subject. The 5 letters of
         // "Sysop" are followed by 25 spaces.
         v.reply_posted({1, false, "Sysop", "Test of posting"});
       },
       "    1   Sysop                         Test of posting\n"},
      {"private reply",
       [](ScreenPostingView& v) {
         // A three-digit conference still fits the four-digit column, and the 16-character name is
         // followed by 14 spaces, so the subject starts in the same column as above.
         v.reply_posted({200, true, "Mary Ann De WITT", "Private"});
       },
       "  200 P/Mary Ann De WITT              Private\n"},
      {"addressee of 30 and more",
       [](ScreenPostingView& v) {
         // Exactly 30 characters is the first length that gets no padding, so the subject touches
         // the name.
         v.reply_posted({2, false, std::string(30, 'A'), "S"});
       },
       "    2   " + std::string(30, 'A') + "S\n"},
      {"refused", [](ScreenPostingView& v) { v.reply_refused(7); },
       "    -   Denied attempt to post message in conference 7\n"},
      {"count", [](ScreenPostingView& v) { v.posted_count(2); }, "\n        2 Replies Posted.\n"},
      {"report", [](ScreenPostingView& v) { v.report("* Something failed"); }, "* Something failed\n"},
      {"no memory", [](ScreenPostingView& v) { v.no_memory(65536); }, "TEXT34\n"},
      {"invalid", [](ScreenPostingView& v) { v.conference_answer(reply::ConferenceAnswer::kInvalid, 0); },
       "    -   Invalid Conference # 0\n"},
      {"dropped", [](ScreenPostingView& v) { v.conference_answer(reply::ConferenceAnswer::kDropped, 7); },
       "    -   Dropped Conference # 7\n"},
      {"forced", [](ScreenPostingView& v) { v.conference_answer(reply::ConferenceAnswer::kForced, 3); },
       "    -   Denied attempt to drop FORCED Conference # 3\n"},
      {"added", [](ScreenPostingView& v) { v.conference_answer(reply::ConferenceAnswer::kAdded, 5); },
       "    -   Added Conference # 5\n"},
      {"denied add", [](ScreenPostingView& v) { v.conference_answer(reply::ConferenceAnswer::kDeniedAdd, 4); },
       "    -   Denied attempt to add Conference #4\n"},
      {"pointer", [](ScreenPostingView& v) { v.pointer_set(5, 20); }, "    -   Conference #5 Pointer set to 20\n"},
      {"unlimited", [](ScreenPostingView& v) { v.max_number_set(0); },
       "    -   Maximum Number of Msgs set to Unlimited\n"},
      {"maximum", [](ScreenPostingView& v) { v.max_number_set(25); }, "    -   Maximum Number of Msgs set to 25\n"},
      {"files", [](ScreenPostingView& v) { v.files_scan_set(true); }, "    -   New Files scan set to ON\n"},
      {"bulletins", [](ScreenPostingView& v) { v.bulletin_scan_set(false); }, "    -   New Bulletin scan set to OFF\n"},
  };
  ReplyBoard board;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_screen();
    // The view is made anew for each case, while the board and the session it refers to last
    // through the loop.
    ScreenPostingView view(doorio::door_records().session, doorio::door_records().screen);
    c.event(view);
    EXPECT_EQ(shown(), c.screen);
  }
}

// A whole posting as the caller sees it.
TEST(ScreenPostingView, PostingAPacket) {
  ReplyBoard board;
  clear_screen();
  Reply a;
  a.to = "SYSOP";
  a.subject = "Test of posting";
  Reply b;
  // This status is what makes the reply private: its row below carries "P/".
  b.status = '*';
  b.to = "MARY ANN DE WITT";
  b.subject = "Private";
  b.conference = 2;
  // A message to PELORIN with the subject CONFIG is a control message. Its two text lines are
  // answered on the screen with one indented line each, in place of a reply row.
  Reply control;
  control.to = "PELORIN";
  control.subject = "CONFIG";
  control.text = "DROP 3\nMAXNUMBER 0";
  Reply refused;
  refused.conference = 5;
  // With its name emptied, conference 5 takes no posts, which brings out the refusal line.
  spitfire::conference(board.table, 5)->name[0] = '\0';
  // The order matters: the expected screen shows the rows in the order of the file, with the
  // control answers between the two replies.
  board.write_msg(message_file({a, control, b, refused}));
  ScreenPostingView view(doorio::door_records().session, doorio::door_records().screen);
  reply::RepIntake packet = board.unchecked_packet();
  reply::StopPoint stop;
  // The returned count is 3 for the four messages, while the screen reports 2 replies posted, so
  // the two numbers are not interchangeable.
  EXPECT_EQ(reply::post_replies(board.reply_call(view), packet, stop).count, 3);
  EXPECT_EQ(shown(),
            "Processing message replies...\n"
            "\n"
            " Conf   Message To                    Subject\n" +
                std::string(63, '\xC4') +
                "\n"
                "    1   Sysop                         Test of posting\n"
                "    -   Dropped Conference # 3\n"
                "    -   Maximum Number of Msgs set to Unlimited\n"
                "    2 P/Mary Ann De WITT              Private\n"
                "    -   Denied attempt to post message in conference 5\n"
                "\n"
                "        2 Replies Posted.\n");
}

// The archiver stand-in writes on the local screen as a child program does,
// and the status row is drawn afresh, as closing and reopening the session
// does.
std::vector<std::string> g_window_at_start;  // the caller window as the first run began
// Both this and the saved rows are globals because the spawn function is a plain function with no
// state of its own; the test resets them before use.
int g_runs = 0;
int screen_writing_spawn(const std::vector<std::string>&, const host::ChildStreams&, int*) {
  // The snapshot is taken on the first run alone, before anything is written, so it holds the
  // window as the unpacker found it.
  if (++g_runs == 1)
    for (int r = 0; r <= 22; ++r) g_window_at_start.push_back(host::screen_row_text(doorio::door_records().screen, r));
  host::screen_put_text(doorio::door_records().screen, "\r\n- Shelling out\r\n- Shelling in...\r\n");
  // Row 23 lies just below the caller window (rows 0 to 22) and stands for a status row that
  // changed during the run.
  host::screen_write_at(doorio::door_records().screen, 23, 0, "STATUS NOW", 0x70);
  return 0;
}

TEST(ScreenPostingView, CallerWindowComesBackWholeAfterUnpackingAndAfter) {
  ReplyBoard board;
  clear_screen();
  // This entry is the unpacking command; together with the kAfter command set next it accounts for
  // the two runs expected below.
  std::snprintf(board.config.packer[2], records::kPackerSize, "%s", "true -O");
  board.set(records::kAfter, "true CHECKREP");
  host::testing::FakeEnv env;
  env.set_spawn(screen_writing_spawn);
  host::ScopedEnv installed(&env);
  g_runs = 0;
  g_window_at_start.clear();
  host::Screen& screen = doorio::door_records().screen;
  // Every row gets its own text, so a row that came back in the wrong place would be noticed.
  for (int r = 0; r <= 22; ++r) host::screen_write_at(screen, r, 0, "caller row " + std::to_string(r), 7);
  host::screen_write_at(screen, 23, 0, "STATUS THEN", 0x70);
  host::screen_set_cursor(screen, 22, 20);
  // The file starts with the four-byte signature of a ZIP entry, followed by 200 bytes of filler,
  // 204 in all.
  board.dir().write("work/MYBBS.REP", std::string("PK\x03\x04", 4) + std::string(200, 'z'));
  ScreenPostingView view(doorio::door_records().session, doorio::door_records().screen);
  const bool accepted = reply::unpack_rep(board.reply_call(view)).accepted;
  ASSERT_TRUE(accepted);
  // Two runs mean that the window was spoilt twice, once by each command, and had to come back
  // both times.
  ASSERT_EQ(g_runs, 2);
  ASSERT_EQ(g_window_at_start.size(), 23u);
  EXPECT_NE(g_window_at_start[0], "") << "the window was full";
  // The rows are compared with the snapshot and not with the "caller row" texts, since the view
  // prints its own lines before the first run.
  for (int r = 0; r <= 22; ++r) EXPECT_EQ(host::screen_row_text(screen, r), g_window_at_start[r]) << "row " << r;
  // The status row must keep the new text, so restoring may not reach past row 22. Ten characters
  // are compared because the older "STATUS THEN" is one longer and its last letter may remain.
  EXPECT_EQ(host::screen_row_text(screen, 23).substr(0, 10), "STATUS NOW");
}

}  // namespace
}  // namespace door
