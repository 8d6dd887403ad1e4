/*
 * Checks the text of CONTROL.DAT line by line, both from control_text and as written to the work
 * folder by write_control. setup_board gives a Board with five conferences, which makes 24 lines:
 * 11 fixed ones, five pairs of number and name, and three screen names. The user information block
 * therefore starts at index 24. Its values come from the door session, which fill_session writes
 * through doorio::door_records(), so that call has to come before Board::caller().
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qwk/packet.h"
#include "qwk/qwk_test_board.h"
#include "records/text_entries.h"

namespace qwk {
namespace {

using testing::Board;

// Splits at CR LF and returns the lines without it. A missing line end is reported with EXPECT,
// since ASSERT cannot be used in a function that returns a value.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    // Going on would set at to npos + 2, which wraps round to 1 and would start the search again
    // near the beginning of the text.
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

void setup_board(Board& b) {
  b.set(records::kBbsName, "My Board");
  b.set(records::kBbsCity, "Springfield");
  b.set(records::kBbsPhone, "555-1234");
  b.set(records::kSysopName, "Sam Sysop");
  // Number 3 is left out, so the tests see that a gap neither adds lines nor shifts the later
  // numbers.
  b.add_conference(1, "Main", {});
  // This one is public, which is why the tests expect it as "GENERAL".
  b.add_conference(2, "General", {}, 1, 0, true);
  b.add_conference(4, "Four", {});
  b.add_conference(5, "Five", {});
  b.add_conference(6, "Six", {});
  // Entry 4 is conference 5, and entry 5 below is conference 6.
  b.table.entries[4].public_flag = 0;
  // Has no effect until a test sets short_names_loaded.
  std::strcpy(b.table.entries[5].short_name, "SIXSHORT");
}

TEST(ControlDat, Lines) {
  Board b;
  setup_board(b);
  write_control(b.packet_call(), Board::caller(), 12);
  std::vector<std::string> l = lines_of(testing::read_all(b.work("CONTROL.DAT")));
  // The "4" before the first conference is the five conferences less one, not a conference number.
  // The name is given as "John Doe" and goes out in capitals.
  std::vector<std::string> expected = {"My Board",  "Springfield",
                                       "555-1234",  "Sam Sysop, Sysop",
                                       "000,MYBBS", "03-07-1995,14:05:09",
                                       "JOHN DOE",  " ",
                                       "0",         "12",
                                       "4",         "1",
                                       "Main",      "2",
                                       "GENERAL",   "4",
                                       "Four",      "5",
                                       "Five",      "6",
                                       "Six",       "WELCOME",
                                       "NEWS",      "GOODBYE"};
  EXPECT_EQ(l, expected);
}

// A CONTROL.DAT that cannot be made (a folder of that name is in the way):
// entry 1 is reported and the status says which file failed and why, for
// the door to end the run.
TEST(ControlDat, FileThatCannotBeMadeIsAFailure) {
  Board b;
  setup_board(b);
  // Opening a folder for writing fails with EISDIR even for root, whom file permissions would not
  // stop.
  std::filesystem::create_directories(b.work("CONTROL.DAT"));
  const host::Status written = write_control(b.packet_call(), Board::caller(), 1);
  EXPECT_FALSE(written.ok());
  EXPECT_EQ(written.entry(), records::kTextConferenceListOrControl);
  EXPECT_EQ(written.error(), EISDIR);
  EXPECT_EQ(written.path(), b.work("CONTROL.DAT"));
  EXPECT_NE(b.log().find("TEXT1"), std::string::npos) << b.log();
}

TEST(ControlDat, ShortNamesAndNoConference) {
  Board b;
  setup_board(b);
  b.table.short_names_loaded = true;
  std::string text = control_text(b.packet_call(), Board::caller(), 1);
  // The line ends around both values make this match whole lines: number 6 followed directly by
  // the short name.
  EXPECT_NE(text.find("\r\n6\r\nSIXSHORT\r\n"), std::string::npos);
  // With an empty table the 11 fixed lines and the three screen names are left, 14 in all, and the
  // count line reads -1.
  b.table = spitfire::ConferenceTable{};
  std::vector<std::string> l = lines_of(control_text(b.packet_call(), Board::caller(), 0));
  ASSERT_EQ(l.size(), 14u);
  EXPECT_EQ(l[10], "-1");
}

// An extended packet names every conference in full, upper-cased where it
// is public, however the short names are set.
TEST(ControlDat, ExtendedPacketsNameConferencesInFull) {
  Board b;
  setup_board(b);
  // Exactly 40 characters, so the name field must hold 41 with the NUL. Conference 1 is not
  // public, so the mixed case has to survive.
  const char* long_name = "The Long and Winding Conference of Forty";
  std::strcpy(b.table.entries[0].name, long_name);
  b.table.short_names_loaded = true;
  b.user.option_d = 4;
  std::vector<std::string> l = lines_of(control_text(b.packet_call(), Board::caller(), 1));
  // Indexes 11 to 20 are the five pairs of number and name.
  std::vector<std::string> names(l.begin() + 11, l.begin() + 21);
  EXPECT_EQ(names, (std::vector<std::string>{"1", long_name, "2", "GENERAL", "4", "Four", "5", "Five", "6", "Six"}));
  // The same Board without the extended bit goes back to short names, so the full names above came
  // from that bit alone.
  b.user.option_d = 0;
  EXPECT_NE(control_text(b.packet_call(), Board::caller(), 1).find("\r\n6\r\nSIXSHORT\r\n"), std::string::npos);
}

// Upload and download figures all differ, so two lines swapped in the block would show. The K
// counts 11 and 22 also differ from those the tests put in SFDOORS.DAT, which tells the two
// sources apart.
void fill_session() {
  doorio::DoorSession& s = doorio::door_records().session;
  s.page_length = 24;
  std::strcpy(s.first_name, "JOHN");
  std::strcpy(s.city, "Shelbyville");
  std::strcpy(s.data_phone, "555-0001");
  std::strcpy(s.home_phone, "555-0002");
  std::strcpy(s.security_text, "10");
  std::strcpy(s.expiry_date, "991231");
  std::strcpy(s.last_call_date, "261219");
  std::strcpy(s.last_call_time, "21:30");
  s.times_on = 42;
  std::strcpy(s.upload_k, "11");
  std::strcpy(s.downloads, "3");
  std::strcpy(s.download_k, "22");
  std::strcpy(s.uploads, "4");
  s.time_limit = 60;
  std::strcpy(s.daily_k, "30");
}

TEST(ControlDat, UserInfoFromSfdoors) {
  Board b;
  setup_board(b);
  fill_session();
  // Bit 1 of option_d asks for the user information block; bit 4 is the one for extended packets.
  b.user.option_d |= 1;
  // A reference to the array and not a pointer, so that sizeof below gives the size of the field.
  char(&gen_dir)[sizeof doorio::DoorSession::gen_dir] = doorio::door_records().session.gen_dir;
  std::snprintf(gen_dir, sizeof gen_dir, "%s", b.home.path().c_str());
  std::string sfdoors;
  // The lines that are used, counted from 1, are 22 for the conference, 27 for the daily bytes, 29
  // for the download K and 30 for the upload K. The rest hold "x", which would stand out if a
  // wrong line were read.
  for (int i = 1; i <= 30; ++i) {
    std::string v = "x";
    if (i == 22) v = "2";
    if (i == 27) v = "102400";
    if (i == 29) v = "555";
    if (i == 30) v = "777";
    sfdoors += v + "\r\n";
  }
  testing::write_all(b.home.file("SFDOORS.DAT"), sfdoors);
  write_control(b.packet_call(), Board::caller(), 1);
  std::vector<std::string> l = lines_of(testing::read_all(b.work("CONTROL.DAT")));
  ASSERT_EQ(l.size(), 24u + 26u);
  std::vector<std::string> tail(l.begin() + 24, l.end());
  EXPECT_EQ(tail[0], "0");
  EXPECT_EQ(tail[1], "24");
  EXPECT_EQ(tail[2], "John Doe");
  EXPECT_EQ(tail[3], "JOHN");
  EXPECT_EQ(tail[4], "Shelbyville");
  EXPECT_EQ(tail[5], "555-0001");
  EXPECT_EQ(tail[6], "555-0002");
  EXPECT_EQ(tail[7], "10");
  EXPECT_EQ(tail[8], "991231");
  // The session holds 261219.
  EXPECT_EQ(tail[9], "12-19-26");
  EXPECT_EQ(tail[10], "21:30");
  EXPECT_EQ(tail[11], "42");
  EXPECT_EQ(tail[12], "General");
  // The upload K comes from SFDOORS.DAT and replaces the session's 11, as 555 replaces 22 two
  // lines on.
  EXPECT_EQ(tail[13], "777");
  EXPECT_EQ(tail[14], "3");
  EXPECT_EQ(tail[15], "555");
  EXPECT_EQ(tail[16], "4");
  EXPECT_EQ(tail[17], "60");
  // 102400 bytes are 100 K, and less the 30 K used today that leaves 70. Indexes 18 and 19, the
  // time left and used, are not compared.
  EXPECT_EQ(tail[20], "100");
  EXPECT_EQ(tail[21], "70");
  EXPECT_EQ(tail[22], "30");
  // The clock is read again by the time lines just before.
  EXPECT_EQ(tail[23], doorio::door_records().session.now_time);
  EXPECT_EQ(tail[24], doorio::door_records().session.today);
  EXPECT_EQ(tail[25], "My Board");
}

TEST(ControlDat, UserInfoWithoutSfdoorsOrWithABadConference) {
  // The empty string stands for no SFDOORS.DAT at all, and 99 for a number beyond the table.
  for (const char* conference : {"", "99"}) {
    SCOPED_TRACE(conference);
    Board b;
    setup_board(b);
    fill_session();
    b.user.option_d |= 1;
    char(&gen_dir)[sizeof doorio::DoorSession::gen_dir] = doorio::door_records().session.gen_dir;
    std::snprintf(gen_dir, sizeof gen_dir, "%s", b.home.path().c_str());
    if (conference[0]) {
      std::string sfdoors;
      for (int i = 1; i <= 30; ++i) sfdoors += (i == 22 ? std::string(conference) : "0") + "\r\n";
      testing::write_all(b.home.file("SFDOORS.DAT"), sfdoors);
    }
    std::vector<std::string> l = lines_of(control_text(b.packet_call(), Board::caller(), 1));
    // Both cases still give the full 24 + 26 lines, so a missing file does not shorten the block.
    ASSERT_EQ(l.size(), 50u);
    EXPECT_EQ(l[24 + 12], "Main");
    // Without the file the K counts are the session's own. The allowance is 0, and the 30 K
    // already used take the remainder to -30.
    if (!conference[0]) {
      EXPECT_EQ(l[24 + 13], "11");
      EXPECT_EQ(l[24 + 15], "22");
      EXPECT_EQ(l[24 + 20], "0");
      EXPECT_EQ(l[24 + 21], "-30");
    }
  }
}

}  // namespace
}  // namespace qwk
