#include "dialogs/conference_menu.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/dialog_test_fixture.h"
#include "host/write_fault.h"
#include "records/text_entries.h"

namespace dialogs {
namespace {

const std::string kCommands = "<R>eset or <S>et all, <C>opy, <Q>uit, <?>, <+>, <->, or Number";
const std::string kPrompt = "Pelorin Select Confs Command? ";

class ConferenceMenu : public testing::DialogTest {
 protected:
  // Conferences 1 to count named "Conf n", none selected; the names given
  // replace them ("" makes a conference the caller may not read).
  void make_board(int count, const std::vector<std::pair<int, std::string>>& names = {}) {
    spitfire::ConferenceTable& t = table_;
    for (spitfire::ConferenceEntry& e : t.entries) e = spitfire::ConferenceEntry{};
    settings_ = records::UserSettings{};
    t.conference_count = static_cast<uint8_t>(count);
    for (int n = 1; n <= count; ++n) std::snprintf(t.entries[n - 1].name, 41, "Conf %d", n);
    for (const auto& [n, name] : names) std::snprintf(t.entries[n - 1].name, 41, "%s", name.c_str());
  }
  // Conference n's base holds messages low to high (none when low is 0).
  void write_base(int n, int32_t low, int32_t high) {
    std::string idx;
    for (int32_t m = low; low > 0 && m <= high; ++m) idx += std::string(8, '\0') + testing::le32(m) + testing::le32(m);
    char name[16];
    std::snprintf(name, sizeof name, "SFMSG%02d", n);
    home_.write(std::string("msgs/") + name + ".IDX", idx);
    home_.write(std::string("msgs/") + name + ".PTR", std::string(idx.size() / 16 * 256, '\0'));
    home_.write(std::string("msgs/") + name + ".LMR", std::string(4 * (testing::kCallerRecord + 1), '\0'));
  }
  int32_t stored_pointer(int n) {
    char name[24];
    std::snprintf(name, sizeof name, "msgs/SFMSG%02d.LMR", n);
    return testing::get32(home_.read(name), 4 * testing::kCallerRecord);
  }
  int mode(int n) { return records::get_scan_mode(settings_, n); }
  void set_mode(int n, int m) { records::set_scan_mode(settings_, n, m); }
  host::Status menu() { return conference_menu(doorio::door_records().session, config_, run_, settings_, table_); }
  std::string run(const std::string& keys) {
    type(keys);
    EXPECT_TRUE(menu().ok()) << keys;
    return seen();
  }
};

TEST_F(ConferenceMenu, PageShowsMarkersForcedAndUnreadable) {
  configure("FORCED=3, 0,300,x\n");
  make_board(3, {{1, "General"}, {2, ""}, {3, "Sysop Talk"}});
  table_.entries[0].public_flag = 1;
  set_mode(1, 1);
  set_mode(3, 3);
  open_door();
  std::string page = "\f  1 *^ General" + std::string(23, ' ') + "\r\n" +  //
                     "  2    (n/a)" + std::string(25, ' ') + "\r\n" +      //
                     "  3!%  Sysop Talk\r\n";
  for (int row = 4; row <= 20; ++row) page += "\r\n";
  EXPECT_EQ(run("q\r"), page + "\r\n" + kCommands + "\r\n" + kPrompt + "q\r\n\r\n\r\n\r\n");

  // 45 conferences: two columns with a separator; the second page shows
  // 41-45 alone. "+" past the last page and "-" before the first do nothing.
  make_board(45);
  configure("");
  std::string out = run("-\r+\r+\r-\rQ\r");
  EXPECT_EQ(count_of(out, "\f"), 3u);
  EXPECT_NE(out.find("\f  1    Conf 1" + std::string(24, ' ') + "\xb3  21    Conf 21\r\n"), std::string::npos);
  const std::string second_page = "\f 41    Conf 41" + std::string(23, ' ') + "\r\n 42    Conf 42";
  EXPECT_EQ(count_of(out, second_page), 1u);
  EXPECT_NE(out.find(" 45    Conf 45\r\n\r\n"), std::string::npos);
  EXPECT_EQ(out.find("\xb3  41"), std::string::npos);

  // PgUp and PgDn (a NUL and the scan code from the caller) page too.
  out = run(std::string("\0I", 2) + std::string("\0Q", 2) + "Q\r");
  EXPECT_EQ(count_of(out, "\f"), 3u);
  EXPECT_EQ(count_of(out, second_page), 1u);

  make_board(30);
  EXPECT_EQ(count_of(run("+\rQ\r"), "\f"), 1u);
}

// A number opens the conference's dialog: the scan mode, then the pointer.
TEST_F(ConferenceMenu, ConferenceDialog) {
  configure("FORCED=3\n");
  make_board(3, {{1, "General"}, {2, ""}});
  write_base(1, 5, 30);
  write_base(2, 1, 10);
  write_base(3, 0, 0);
  open_door();
  struct Case {
    const char* keys;
    int mode_before, mode_after;
    int32_t pointer;  // stored for conference 1 afterwards
  };
  const Case cases[] = {
      {"1\rY\rL\rQ\r", 0, 3, 30},                           // L: the newest message
      {"1 A -10\rQ\r", 0, 1, 20},                           // ten before the newest
      {"1 O 5\rQ\r", 0, 2, 5},    {"1 O 4\rQ\r", 1, 2, 0},  // below the lowest
      {"1 O 31\rQ\r", 1, 2, 0},   {"1 A -30\rQ\r", 1, 1, 0},
      {"1 A X\rQ\r", 1, 1, 0},    {"1\rZ\r\rQ\r", 2, 2, 0},  // no answer keeps the mode; Enter keeps the pointer
      {"1 N\rQ\r", 3, 0, 0},
  };
  for (const Case& c : cases) {
    set_mode(1, c.mode_before);
    home_.write("msgs/SFMSG01.LMR", std::string(4 * (testing::kCallerRecord + 1), '\0'));
    const std::string out = run(c.keys);
    EXPECT_EQ(mode(1), c.mode_after) << c.keys;
    EXPECT_EQ(stored_pointer(1), c.pointer) << c.keys;
    EXPECT_EQ(out.find("Conf #1 Pointer set to ") != std::string::npos, c.pointer != 0) << c.keys;
    EXPECT_EQ(out.find("Msgs Numbered") != std::string::npos, c.mode_after != 0 && c.keys[1] == '\r') << c.keys;
  }
  EXPECT_NE(run("1\rA\r12\rQ\r")
                .find("Conference # 1: General \r\nScan <N>one, <O>nly Yours, <Y>Yours & All, <A>ll:      "
                      "\b \b\b \b\b \b\b \b\b \bA\r\n\r\nMsgs Numbered from 5 to 30. Set to? (cur=0) 12"
                      "\r\nConf #1 Pointer set to 12\r\n"),
            std::string::npos);
  EXPECT_EQ(table_.entries[0].last_read, 12);

  // A forced conference offers no way off; an empty base asks no pointer.
  set_mode(3, 3);
  std::string out = run("3\rN\rQ\r");
  EXPECT_NE(out.find("Conference # 3: Conf 3 \r\nScan  <Y>Yours & All, <A>ll: "), std::string::npos);
  EXPECT_EQ(out.find("Msgs Numbered"), std::string::npos);
  EXPECT_EQ(mode(3), 3);
  run("3 O\rQ\r");
  EXPECT_EQ(mode(3), 3);
  run("3 A\rQ\r");
  EXPECT_EQ(mode(3), 1);

  // Numbers that are no readable conference only redraw.
  for (const char* keys : {"2\rQ\r", "300\rQ\r", "0\rQ\r", "99999999999\rQ\r", "1X\rQ\r"}) {
    out = run(keys);
    EXPECT_EQ(out.find("Conference #"), std::string::npos) << keys;
    EXPECT_EQ(count_of(out, "\f"), 2u) << keys;
  }
  EXPECT_EQ(stored_pointer(2), 0);
}

// The dialog confirms only a pointer that reached the .LMR file: one that
// cannot be opened or written is reported, and nothing is set.
TEST_F(ConferenceMenu, PointerThatDidNotReachTheFileIsNotConfirmed) {
  configure("");
  make_board(1, {{1, "General"}});
  write_base(1, 5, 30);
  open_door();
  set_mode(1, 1);
  struct Case {
    const char* what;
    bool lmr_missing;
    bool disk_full;
    int entry;  // reported
  } cases[] = {
      {"no .LMR", true, false, records::kTextBaseFilesUnopened},
      {"full disk", false, true, records::kTextLastReadUnwritten},
  };
  for (const Case& c : cases) {
    if (c.lmr_missing) std::remove(home_.file("msgs/SFMSG01.LMR").c_str());
    if (c.disk_full) env_.write_faults().arm({"SFMSG01.LMR", 0, host::WriteFault::Action::kNoSpace});
    const std::string out = run("1 A 12\rQ\r");
    env_.write_faults().clear();
    EXPECT_NE(out.find("TEXT" + std::to_string(c.entry)), std::string::npos) << c.what << out;
    EXPECT_EQ(out.find("Pointer set to"), std::string::npos) << c.what << out;
    EXPECT_EQ(table_.entries[0].last_read, 0) << c.what;  // as the dialog read it, not 12
    home_.write("msgs/SFMSG01.LMR", std::string(4 * (testing::kCallerRecord + 1), '\0'));
  }
}

// R, S and C change every conference at once; R leaves a forced one on,
// C treats it like any other.
TEST_F(ConferenceMenu, GroupCommands) {
  configure("FORCED=3\n");
  make_board(12, {{2, ""}});
  // The BBS queue of the caller (record 2) holds conferences 2, 4 and 9.
  std::string users(3 * 315, '\0');
  users[2 * 315 + 156] = 0x14;
  users[2 * 315 + 157] = 0x02;
  home_.write("main/SFUSERS.DAT", users);
  open_door();
  const struct {
    const char* keys;
    std::vector<int> before, after;  // modes of conferences 1-5, 9
  } cases[] = {
      {"S\rQ\r", {0, 2, 0, 2, 3, 1}, {1, 3, 1, 3, 3, 1}}, {"R\rQ\r", {1, 2, 0, 3, 3, 1}, {0, 0, 3, 0, 0, 0}},
      {"C\rQ\r", {2, 0, 2, 2, 1, 0}, {0, 1, 0, 3, 0, 1}}, {"C\rQ\r", {0, 0, 3, 0, 0, 0}, {0, 1, 0, 1, 0, 1}},
      {"C\rQ\r", {2, 0, 0, 0, 1, 2}, {0, 1, 0, 1, 0, 3}},
  };
  const int numbers[] = {1, 2, 3, 4, 5, 9};
  for (const auto& c : cases) {
    for (int i = 0; i < 6; ++i) set_mode(numbers[i], c.before[i]);
    const std::string out = run(c.keys);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(mode(numbers[i]), c.after[i]) << c.keys << " conference " << numbers[i];
    if (c.keys[0] == 'C') {
      std::string erase;
      for (int i = 0; i < 25; ++i) erase += "\b \b";
      EXPECT_NE(out.find(" Copying Spitfire Queue..." + erase + "\f"), std::string::npos);
    }
  }

  // Without SFUSERS.DAT the copy is reported and the menu ends for the run
  // to end.
  std::filesystem::remove(home_.file("main/SFUSERS.DAT"));
  type("C\r");
  const host::Status copied = menu();
  EXPECT_FALSE(copied.ok());
  EXPECT_EQ(copied.entry(), records::kTextBbsUsersUnopened);
  EXPECT_EQ(copied.error(), ENOENT);
  EXPECT_EQ(copied.path(), home_.file("main/SFUSERS.DAT"));
  EXPECT_NE(home_.read("PEL.LOG").find("TEXT3"), std::string::npos);
  EXPECT_EQ(mode(4), 1);
}

// With colour the page stays and the changed marker is redrawn in place.
TEST_F(ConferenceMenu, ColourRedrawsMarkerInPlace) {
  make_board(25, {{2, ""}});
  write_base(23, 0, 0);
  open_door(true);
  const std::string out = run("23\rY\rQ\r");
  EXPECT_EQ(mode(23), 3);
  EXPECT_EQ(count_of(out, "\033[2J"), 1u);
  EXPECT_NE(out.find(std::string(doorio::color_string(8)) + "  2    (n/a)"), std::string::npos);
  EXPECT_NE(out.find("\033[22;1H"), std::string::npos);
  EXPECT_NE(out.find("\033[3;44H" + std::string(doorio::color_string(15)) + "%"), std::string::npos);
}

}  // namespace
}  // namespace dialogs
