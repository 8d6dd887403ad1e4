/*
 * Checks the sysop's two status rows by opening a door on an edited DOOR.SYS, pressing sysop keys
 * or moving the fake clock, and comparing the in-memory local screen with exact text and
 * attributes. Screen rows count from 0, so the status area is rows 23 and 24, below a caller
 * window that ends at row 22. The rows change when door_inkey handles a queued key or a timer
 * request, or when a test draws them directly. Two tests also check that the caller's line gets
 * none of it.
 */
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/local_screen.h"
#include "doorio/test_fixture.h"
#include "host/screen.h"

namespace doorio {
namespace {

using testing::door_sys_lines;
using testing::DoorTest;

// The byte is joined on as a separate char because a hex escape takes in every hex digit after it,
// so a 3 in the same literal would become part of the escape.
const std::string kVersion = std::string("Pelorin v1.14") + '\xE1' + "3";

class StatusLineTest : public DoorTest {
 protected:
  // Row 24 and 25 (1-based) as the sysop sees them.
  std::string top() { return row(23); }
  std::string bottom() { return row(24); }
  uint8_t attr(int r, int c) { return host::screen().cells[r][c].attr; }
  // Cuts as well as fills, since resize shortens a longer string. Nested calls start each next
  // field at a fixed column.
  static std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  }
};

TEST_F(StatusLineTest, CallerPageFillsBothRows) {
  auto lines = door_sys_lines();
  lines[1] = "2400";
  lines[10] = "SPRINGFIELD";
  ASSERT_EQ(open_with(lines), OpenResult::kOpened);
  const std::string text = "(2400E) JOHN DOE - SPRINGFIELD";
  // The times start at column 68 whatever the caller text's length: 2 + 30 + 36 blanks here, and
  // their 12 characters complete the 80.
  EXPECT_EQ(top(), "1 " + text + std::string(67 - text.size() - 1, ' ') + "00:00 00:00 ");
  EXPECT_EQ(attr(23, 0), 0x0B);  // node field
  EXPECT_EQ(attr(23, 2), 0x70);
  EXPECT_EQ(attr(23, 79), 0x70);
  // The help text starts at column 44 and ends at 54, ten blanks lead to the version at 64, and
  // its 15 bytes plus one blank make 80.
  EXPECT_EQ(bottom(), pad(pad("01/01/27  Sec=100", 27), 44) + "ALT-H=Help" + std::string(10, ' ') + kVersion + " ");
  EXPECT_EQ(bottom().substr(64, 15), kVersion);  // ends in column 79
  EXPECT_EQ(host::screen().window_bottom, 22);
  EXPECT_FALSE(status_area_active());
  // The caller saw none of it.
  EXPECT_EQ(sent().find("JOHN DOE"), std::string::npos);
}

TEST_F(StatusLineTest, CallerFieldsByCase) {
  struct Case {
    const char* what;
    int line;  // DOOR.SYS line to change (1-based), 0 none
    const char* value;
    DropKind kind;
    const char* expected;  // start of row 24 after the node field
  } cases[] = {
      {"sysop record", 26, "1", DropKind::kDoorSys, "(38400E) SYSOP - SPRINGFIELD, IL "},
      {"no error correction", 38, "N", DropKind::kDoorSys, "(38400) JOHN DOE - SPRINGFIELD, IL "},
      {"local caller", 1, "COM0:", DropKind::kDoorSys, "(Local) JOHN DOE - SPRINGFIELD, IL "},
      {"no city", 11, "", DropKind::kDoorSys, "(38400E) JOHN DOE "},
      {"generic drop file", 0, "", DropKind::kGeneric, "JOHN DOE - SPRINGFIELD, IL "},
  };
  for (const Case& c : cases) {
    door_reset_for_testing();
    auto lines = door_sys_lines();
    if (c.line) lines[c.line - 1] = c.value;
    ASSERT_EQ(open_with(lines), OpenResult::kOpened) << c.what;
    // The kind is replaced after opening, so even the generic case is read from a DOOR.SYS, and
    // the rows need a refresh to follow it.
    session().drop_kind = c.kind;
    status_refresh();
    EXPECT_EQ(top().substr(2, std::string(c.expected).size()), c.expected) << c.what;
    EXPECT_EQ(top().substr(68), "00:00 00:00 ") << c.what;
    EXPECT_EQ(attr(23, 0), c.kind == DropKind::kGeneric ? 0x70 : 0x0B) << c.what;
  }
}

TEST_F(StatusLineTest, AltHCyclesThroughThePages) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  // Drops what opening the door sent, so the empty sent() at the end shows that paging sends the
  // caller nothing.
  sent();
  const std::string page1 = top();
  door_push_local_key_for_testing(0x2300);
  EXPECT_EQ(door_inkey(), 0);  // a sysop key is no key for the input
  EXPECT_EQ(status_page(), 2);
  EXPECT_EQ(top(), pad("1  Alt ->  N=Next X=DOS H=Com port status", 80));
  EXPECT_EQ(bottom(), pad("   F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat", 80));

  door_push_local_key_for_testing(0x2300);
  door_inkey();
  EXPECT_EQ(status_page(), 3);
  EXPECT_EQ(top(), pad(pad(pad("1  DTE Baud: 38400", 19) + " ErrCorr: Yes", 49) + " CTS: 1 DCD: 1", 80));
  EXPECT_EQ(bottom(), pad(pad(pad("   Carrier : 38400", 19) + " Uart   : 8250/16450", 49) + " DSR: 1 DTR: 1", 80));

  door_push_local_key_for_testing(0x2300);
  door_inkey();
  // From page 3 the key asks for page 4, which comes out as page 1.
  EXPECT_EQ(status_page(), 1);
  EXPECT_EQ(top(), page1);
  EXPECT_EQ(sent(), "");
}

TEST_F(StatusLineTest, PortPageShowsLineTrouble) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  line_.set_cts(false);
  line_.drop_carrier();
  set_status_page(3);
  status_draw();
  EXPECT_EQ(top().substr(49, 14), " CTS: 0 DCD: 0");
  // Losing the carrier takes DSR down with DCD, while DTR, the door's own signal, stays up.
  EXPECT_EQ(bottom().substr(49, 14), " DSR: 0 DTR: 1");

  door_reset_for_testing();
  ASSERT_EQ(open_local(), OpenResult::kOpened);
  set_status_page(3);
  status_draw();
  EXPECT_EQ(bottom().substr(19, 13), " Uart   : N/A");
  EXPECT_EQ(bottom().substr(2, 16), " Carrier : Local");
}

TEST_F(StatusLineTest, TimerRequestBringsBackPageOneWithTheClock) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  door_push_local_key_for_testing(0x2300);
  door_inkey();
  ASSERT_EQ(status_page(), 2);
  advance_ms(30'000);
  door_inkey();
  EXPECT_EQ(status_page(), 2);
  // 30 + 35 seconds pass the one-minute mark, and the first time field moves to 00:01.
  advance_ms(35'000);  // the request comes about once a minute
  door_inkey();
  EXPECT_EQ(status_page(), 1);
  EXPECT_EQ(top().substr(68), "00:01 00:00 ");
}

TEST_F(StatusLineTest, CallerWindowScrollsBelowAFixedStatusArea) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  const std::string status24 = top(), status25 = bottom();
  for (int i = 0; i < 40; ++i) door_printf("line %d\r\n", i);
  door_print("last");
  EXPECT_EQ(top(), status24);
  EXPECT_EQ(bottom(), status25);
  EXPECT_EQ(row(22).substr(0, 4), "last");
  EXPECT_EQ(row(21).substr(0, 7), "line 39");
  // A program that puts the cursor on row 25 writes on row 23.
  door_print_ansi("\033[25;1HLOW");
  EXPECT_EQ(row(22).substr(0, 3), "LOW");
  EXPECT_EQ(top(), status24);
  EXPECT_EQ(bottom(), status25);
  // Drawing keeps the caller's cursor and colour.
  host::Screen& s = host::screen();
  const int r = s.row, c = s.col;
  door_set_color(14);
  status_refresh();
  EXPECT_EQ(s.row, r);
  EXPECT_EQ(s.col, c);
  EXPECT_EQ(local_attr(), 14);
}

}  // namespace
}  // namespace doorio
