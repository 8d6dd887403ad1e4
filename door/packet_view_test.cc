/*
 * Checks ScreenPacketView by reading the door's local screen back. The table test calls the events
 * directly, while the ScreenPacking tests reach packing() and packed() through
 * qwk::assemble_packet, with a fake spawn in place of the archiver. All of them share the screen
 * and session in door_records(), so a test that compares text clears the screen first.
 */
#include "door/packet_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/view_test_screen.h"
#include "doorio/doorio.h"
#include "doorio/local_screen.h"
#include "host/screen.h"
#include "host/testing/fake_env.h"
#include "qwk/packet.h"
#include "qwk/qwk_test_board.h"
#include "records/config.h"
#include "records/user_settings.h"

namespace door {
namespace {

using qwk::testing::Board;
using qwk::testing::write_all;

using door::testing::clear_screen;
using door::testing::shown;

// What each event puts on the caller's screen.
TEST(ScreenPacketView, EachEventShowsItsLines) {
  struct Case {
    const char* what;
    std::function<void(ScreenPacketView&)> event;
    std::string screen;
  };
  const Case cases[] = {
      {"new files running", [](ScreenPacketView& v) { v.new_files_started(); }, "Scanning for New Files\n"},
      {"new files done",
       [](ScreenPacketView& v) {
         // The report that follows must land at the start of the row: "after" alone on the screen
         // shows that the progress text was erased and the cursor went back with it.
         v.new_files_started();
         v.new_files_done();
         v.report("after");
       },
       "after\n"},
      {"no area file",
       [](ScreenPacketView& v) {
         // With no done event the progress text stays, and the report continues on the same row.
         v.new_files_started();
         v.report("TEXT47");
       },
       "Scanning for New Files TEXT47\n"},
      {"bulletins running", [](ScreenPacketView& v) { v.bulletins_started(); }, "Scanning for New Bulletins\n"},
      {"bulletins done",
       [](ScreenPacketView& v) {
         v.bulletins_started();
         v.bulletins_done();
         v.report("after");
       },
       "after\n"},
      {"report", [](ScreenPacketView& v) { v.report("* Something failed"); }, "* Something failed\n"},
  };
  Board board;
  doorio::door_records().session.local_display = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_screen();
    // A new view for each case keeps a window or other state from carrying over.
    ScreenPacketView view(doorio::door_records().session, doorio::door_records().screen);
    c.event(view);
    EXPECT_EQ(shown(), c.screen);
  }
}

class ScreenPacking : public ::testing::Test {
 protected:
  void SetUp() override {
    write_all(b.work("MESSAGES.DAT"), std::string(256, 'm'));
    write_all(b.work("CONTROL.DAT"), "c\r\n");
    write_all(b.work("MYBBS.PNT"), std::string(4, '\0'));
    // The first two packer entries are the name and the command: "ZIP" shows up in the packing
    // line, "zip -j -q" in the shell line.
    std::snprintf(b.config.packer[0], records::kPackerSize, "ZIP");
    std::snprintf(b.config.packer[1], records::kPackerSize, "zip -j -q");
    b.user.pack_format = '1';
    doorio::door_records().session.local_display = 1;
  }
  // assemble_packet with packer run in place of every program.
  bool assemble_with(const host::testing::FakeEnv::Spawn& packer, qwk::PacketView& view) {
    // The fake environment is in force while the return expression runs; the locals are destroyed
    // after that, so the packer must be called before this function returns.
    host::testing::FakeEnv env;
    env.set_spawn(packer);
    host::ScopedEnv installed(&env);
    return qwk::assemble_packet(b.packet_call(view));
  }
  Board b;
};

// The archiver may draw on the sysop's screen: the caller window (rows
// 1-23) is put back after it and redrawn. This one also makes the packet.
int scribbling_packer(const std::vector<std::string>& argv, const host::ChildStreams&, int*) {
  // Every cell is overwritten, including those below the caller window, so a row that was not put
  // back still shows 0xB1.
  for (auto& row : doorio::door_records().screen.cells)
    for (host::Cell& cell : row) cell.ch = 0xB1;
  for (const std::string& a : argv)
    if (a.size() > 4 && a.compare(a.size() - 4, 4, ".QWK") == 0) write_all(a, "PK");
  return 0;
}

TEST_F(ScreenPacking, ArchiverRunKeepsTheCallerWindow) {
  // Cleared first, so that finding it set at the end proves something marked the screen for
  // redrawing during the run.
  doorio::door_records().screen.dirty = false;
  ScreenPacketView view(doorio::door_records().session, doorio::door_records().screen);
  ASSERT_TRUE(assemble_with(scribbling_packer, view));
  // Rows count from 0 here, so 0 to 22 are the 23 rows of the caller window; what lies below is
  // not checked.
  for (int row = 0; row < 23; ++row)
    for (int col = 0; col < host::kScreenCols; ++col)
      ASSERT_NE(doorio::door_records().screen.cells[row][col].ch, 0xB1) << row << "," << col;
  EXPECT_TRUE(doorio::door_records().screen.dirty);
}

int quiet_packer(const std::vector<std::string>& argv, const host::ChildStreams&, int*) {
  for (const std::string& a : argv)
    if (a.size() > 4 && a.compare(a.size() - 4, 4, ".QWK") == 0) write_all(a, "PK");
  return 0;
}

// The packing line, then the shell line of the command on the local screen.
TEST_F(ScreenPacking, PackingLine) {
  clear_screen();
  ScreenPacketView view(doorio::door_records().session, doorio::door_records().screen);
  ASSERT_TRUE(assemble_with(quiet_packer, view));
  // Only the start is compared, because the rest of the shell line holds arguments that depend on
  // the board's directories.
  const std::string start = "\nZIP'ing MYBBS.QWK, Please Wait..\n\xFE Shell: zip -j -q ";
  EXPECT_EQ(shown().substr(0, start.size()), start);
}

}  // namespace
}  // namespace door
