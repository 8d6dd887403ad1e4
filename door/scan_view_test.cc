/*
 * Compares what ScreenScanView prints during a message scan with the exact lines expected on the
 * local screen. One test feeds single events, or short runs of them, to a fresh view; the other
 * lets qwk::scan_messages drive the view over two conferences, so the order of the events is
 * checked too. Both set up a test board, turn on local_display and clear the screen before the
 * view prints, and both use the same table head.
 */
#include "door/scan_view.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "door/view_test_screen.h"
#include "doorio/doorio.h"
#include "doorio/local_screen.h"
#include "host/fs.h"
#include "host/screen.h"
#include "qwk/qwk_test_board.h"
#include "qwk/scan.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"

namespace door {
namespace {

using door::testing::clear_screen;
using door::testing::shown;

// \xC4 is the horizontal line of code page 437; 66 of them match the width of the heading text
// between its two \xB3 sides.
const std::string kRule(66, '\xC4');
// Must stay below kRule: constants of one file are initialized in the order of their definitions.
const std::string kTableHead = "Hit <SPACE> to abort scan...\n\xDA" + kRule +
                               "\xBF\n"
                               "\xB3                               Last      High     Your    Total   \xB3\n"
                               "\xB3  #  Conference     Flags      Read     Message   Msgs   Messages \xB3\n"
                               "\xC0" +
                               kRule + "\xD9\n";

// What each event puts on the caller's screen.
TEST(ScreenScanView, EachEventShowsItsLines) {
  qwk::ScanSettings limited;
  limited.caller_name = "Jane Roe";
  limited.max_per_packet = 250;
  limited.protocol_name = "Zmodem";
  // Six digits as year, month and day, copied without a terminating zero; the summary turns 941231
  // into 12-31-94.
  std::memcpy(limited.last_packet_date, "941231", 6);
  qwk::ScanSettings unlimited = limited;
  // A limit of 0 means none and shows as Unlimited.
  unlimited.max_per_packet = 0;
  struct Case {
    const char* what;
    std::function<void(ScreenScanView&)> event;
    std::string screen;
  };
  const Case cases[] = {
      {"no protocol", [](ScreenScanView& v) { v.no_protocol(); }, "TEXT52\n"},
      {"out of memory", [](ScreenScanView& v) { v.out_of_memory(); }, "TEXT5\nTEXT34\n"},
      {"summary", [&](ScreenScanView& v) { v.summary(limited); },
       "User Name: Jane Roe\nMax Msgs : 250\nProtocol : Zmodem\nLast QWK : 12-31-94\n"},
      {"summary unlimited", [&](ScreenScanView& v) { v.summary(unlimited); },
       "User Name: Jane Roe\nMax Msgs : Unlimited\nProtocol : Zmodem\nLast QWK : 12-31-94\n"},
      {"table head", [](ScreenScanView& v) { v.table_head(); }, kTableHead},
      {"row with records",
       [](ScreenScanView& v) {
         v.row_start(7, "General");
         v.row_pointer("Public", 12);
         v.row_high(true, 40);
         v.row_counts(2, 28);
       },
       "   7  General        Public       12        40      2       28\n"},
      {"row without records",
       [](ScreenScanView& v) {
         // The name column holds twelve characters, so this one is cut to "A name longe".
         v.row_start(255, "A name longer than twelve");
         v.row_pointer("Yours/NP", 3);
         // With false the high number is not shown: the row has 0 where the 9 would stand.
         v.row_high(false, 9);
         v.row_counts(0, 0);
       },
       " 255  A name longe   Yours/NP      3         0      0        0\n"},
      {"marker on and off",
       [](ScreenScanView& v) {
         v.row_start(1, "One");
         v.row_pointer(" ", 0);
         v.row_high(true, 16);
         // The marker stands after 8 messages and is gone again after 16, which the second row
         // shows by taking both steps.
         v.taken(8);
         v.row_end();
         v.row_start(1, "One");
         v.row_pointer(" ", 0);
         v.row_high(true, 16);
         v.taken(8);
         v.taken(16);
       },
       "   1  One                          0        16  *\n   1  One                          0        16\n"},
      {"aborted row",
       [](ScreenScanView& v) {
         v.row_start(1, "One");
         v.row_pointer(" ", 0);
         v.row_high(true, 5);
         // An aborted row still ends its line, so the next row starts at the left edge.
         v.row_aborted();
         v.row_start(2, "Two");
       },
       "   1  One                          0         5\n   2  Two\n"},
      {"limit notice", [](ScreenScanView& v) { v.limit_notice(); }, "TEXT53\n"},
      {"report", [](ScreenScanView& v) { v.report("* Something failed"); }, "* Something failed\n"},
      {"report on a new line",
       [](ScreenScanView& v) {
         // The row is left open on purpose: the report has to end it first and then print on a
         // line of its own.
         v.row_start(1, "One");
         v.report_on_new_line("TEXT21");
       },
       "   1  One\nTEXT21\n"},
      {"write failed",
       [](ScreenScanView& v) {
         v.row_start(1, "One");
         v.write_failed(ENOSPC);
       },
       "   1  One\n" + host::error_text(ENOSPC) + "\nDisk may be full.\n"},
  };
  qwk::testing::Board board;
  doorio::door_records().session.local_display = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_screen();
    // A new view for each case, since several cases end in the middle of a row and must not affect
    // the next one.
    ScreenScanView view(doorio::door_records().session);
    c.event(view);
    EXPECT_EQ(shown(), c.screen);
  }
}

// A whole scan as the caller sees it.
TEST(ScreenScanView, ScanOfTwoConferences) {
  qwk::testing::Board board;
  doorio::door_records().session.local_display = 1;
  clear_screen();
  auto msg = [](int32_t number, const std::string& to) {
    qwk::testing::Msg m;
    m.number = number;
    m.from = "A";
    m.to = to;
    m.text = "x";
    return m;
  };
  // Number 3 is left out, so the high message is 4 while the total is 3; one of the three is
  // addressed to the caller.
  board.add_conference(1, "General", {msg(1, "John Doe"), msg(2, "B"), msg(4, "B")}, 1, 0, true);
  // The pointer already stands at the only message, so this row counts nothing and the scan's
  // total stays 3.
  board.add_conference(2, "Read", {msg(1, "B")}, 2, 1);
  ScreenScanView view(doorio::door_records().session);
  ASSERT_EQ(qwk::scan_messages(board.settings(), board.table, view).count, 3);
  EXPECT_EQ(shown(),
            "\n"
            "User Name: John Doe\n"
            "Max Msgs : Unlimited\n"
            "Protocol : None\n"
            "Last QWK : 03-01-95\n"
            "\n" +
                kTableHead +
                "   1  General        Public        0         4      1        3\n"
                "   2  Read           Yours         1         1      0        0\n");
}

}  // namespace
}  // namespace door
