// The new-files list: which areas and lines count as new against the
// caller's last packet, the NEWFILES.DAT layout, multi-node copies and
// damaged SFFAREA.DAT records and file lists.
#include "spitfire/new_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/testing/file_time.h"
#include "records/text_entries.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"
#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

namespace fs = std::filesystem;
using testing::BoardDir;
using testing::le16;
using testing::put;

using host::testing::set_mtime;

// One area to be stored in SFFAREA.DAT. The default level equals the fixture's caller level, so an
// area without flags is visible.
struct Area {
  std::string name;
  int level = 10;
  std::string dir;
  int lower = 0, exact = 0, excluded = 0;
  // -1 stores the text's real length; another value goes into the record as it is, to make damaged
  // length bytes.
  int name_length = -1, dir_length = -1;  // stored length bytes, when not the texts'
};

// The counterpart of decode_area(), with the same offsets. Texts are cut to 40 and 60 characters
// so that they cannot overwrite the next field, while the length bytes may claim more.
std::string area_record(const Area& a) {
  std::string r(256, '\0');
  put(r, 0, le16(a.level));
  r[2] = static_cast<char>(a.name_length < 0 ? static_cast<int>(a.name.size()) : a.name_length);
  put(r, 3, a.name.substr(0, 40));
  r[43] = static_cast<char>(a.dir_length < 0 ? static_cast<int>(a.dir.size()) : a.dir_length);
  put(r, 44, a.dir.substr(0, 60));
  r[165] = static_cast<char>(a.lower);
  r[166] = static_cast<char>(a.exact);
  r[167] = static_cast<char>(a.excluded);
  return r;
}

// An SFFILES.BBS line as the BBS writes it: name to offset 17, a comma, the
// size, the MM-DD-YY date at offset 23, the description after 02h.
std::string file_line(const std::string& name, const std::string& date, const std::string& description) {
  std::string l = name;
  l.resize(17, ' ');
  return l + ",  12 " + date + "\x02" + description + "\r\n";
}

// The first field of file_line() with the same arguments, which is how NEWFILES.DAT shows it: no
// 02h, no description and no line end.
std::string listed(const std::string& name, const std::string& date) {
  std::string l = name;
  l.resize(17, ' ');
  return l + ",  12 " + date;
}

// A board whose caller is at level 10 and had the last packet on 20 December 2026, with all areas
// asked for. Tests put lists and area records on disk, run scan() and compare the whole output
// file.
class NewFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The area file lies in the board directory and the output in work/; the last value is
    // multi_node, off unless a test sets it.
    dirs = {board.path(), board.path() + "work/", false};
    board.table().caller_level = 10;
    // Six characters are copied without a terminating zero, as the date is stored.
    std::memcpy(user.last_packet_date, "261220", 6);
    std::memcpy(user.last_packet_time, "1030", 4);
    user.files_scan = 255;
  }
  // The environment belongs to the whole test process, so the drive mapping must not reach the
  // tests that follow.
  void TearDown() override { unsetenv("PELORIN_DRIVE_Q"); }

  // The scan, for a call that ends once stopped() has been asked
  // polls_before_end times (never when negative).
  NewFilesOutcome scan() {
    int polls = 0;
    // With polls_before_end 1, the first question is answered no and the second yes, so one area
    // is scanned. A negative value is tested first and never ends the call.
    return write_new_files_list(user, board.table(), dirs,
                                [&] { return polls_before_end >= 0 && polls++ >= polls_before_end; });
  }

  // Area directory name under the board, with its list dated y-m-d.
  std::string add_list(const std::string& dir, const std::string& lines, int y, int m, int d) {
    fs::create_directories(board.path() + dir);
    board.write(dir + "/SFFILES.BBS", lines);
    // Has to follow the write, which would set the time to now. The scan looks at this date before
    // it reads any line.
    set_mtime(board.file(dir + "/SFFILES.BBS"), y, m, d, 12, 30);
    return board.path() + dir + "/";
  }
  // tail goes after the whole records, for a file whose last record is cut short.
  void write_areas(const std::vector<Area>& areas, const std::string& tail = "") {
    std::string bytes;
    for (const Area& a : areas) bytes += area_record(a);
    board.write("SFFAREA.DAT", bytes + tail);
  }
  std::string new_files() const { return board.read("work/NEWFILES.DAT"); }
  bool in_work(const std::string& name) const { return fs::exists(board.path() + "work/" + name); }

  BoardDir board;
  records::UserSettings user;
  FileScanDirs dirs;
  int polls_before_end = -1;
};

// The date is the fixture's 261220 rearranged.
constexpr char kHeading[] = "- Pelorin New Files Scan - Since: 12/20/26 -\r\n\r\n";
const std::string kIndent(33, ' ');

TEST_F(NewFilesTest, ListsFilesFromTheLastPacketDayOnInChangedAreas) {
  // The list was changed on the packet day itself, which is still new enough to be read. Four of
  // its lines are listed: SAMEDAY, AFTER, NEXTYEAR and SLASH. The year 99 is read as 1999 and so
  // is old, and the lines with a missing or odd date count as day 0.
  const std::string uploads = add_list("uploads",
                                       file_line("BEFORE.ZIP", "12-19-26", "A day too old") +
                                           file_line("SAMEDAY.ZIP", "12-20-26",
                                                     "Same day\x02"
                                                     "second line") +
                                           "No file on this line, nor a comma at 17\r\n" +
                                           file_line("AFTER.ZIP", "12-21-26", "After\rCR-separated") +
                                           file_line("OLDCENT.ZIP", "12-31-99", "Last century") +
                                           file_line("NEXTYEAR.ZIP", "01-02-27",
                                                     "Next year\x02\x02"
                                                     "after an empty field") +
                                           std::string("SHORT.ZIP        ,  12\r\n") +     // a comma but no date
                                           file_line("ODD.ZIP", "1x-20-26", "Odd date") +  // not digits: old
                                           file_line("SLASH.ZIP", "12/22/26", "Slashes"),  // digits where they belong
                                       2026, 12, 20);
  // The line is dated after the packet, but the list itself is a day too old, so the area is left
  // out along with its heading.
  const std::string old = add_list("old", file_line("NEWLINE.ZIP", "12-25-26", "In an unchanged list"), 2026, 12, 19);
  // Level 100 without lower_flag is out of reach for a caller at 10.
  const std::string sysop = add_list("sysop", file_line("SYSOP.ZIP", "12-25-26", "Too high"), 2026, 12, 25);
  const std::string cdrom = add_list("cdrom", file_line("DISC.ISO", "12-25-26", "Excluded"), 2026, 12, 25);
  const std::string low = add_list("low", file_line("LOW.ZIP", "12-25-26", "For lower levels"), 2026, 12, 25);
  // The order gives the area numbers. Low is the sixth record and must appear as #6 although four
  // areas before it are left out. CD-ROM has level 0 and would be open to the caller but for its
  // excluded flag.
  write_areas({{"Uploads", 10, uploads},
               {"Old", 10, old},
               {"Sysop", 100, sysop},
               {"CD-ROM", 0, cdrom, 0, 0, 1},
               {"Missing", 10, board.path() + "nowhere/"},
               {"Low", 20, low, 1}});

  const NewFilesOutcome o = scan();
  // The missing list has no date to give; the caller shows that.
  EXPECT_EQ(o.stamp_failures, std::vector<StampFailure>{StampFailure::kUnopened});

  // The count of 5 is the four files from Uploads and the one from Low. Empty fields leave no
  // indented line, as NEXTYEAR shows.
  EXPECT_EQ(new_files(),
            std::string(kHeading) + "\xfe File Area #1 \"Uploads\"\r\n" + listed("SAMEDAY.ZIP", "12-20-26") + "\r\n" +
                kIndent + "Same day\r\n" + kIndent + "second line\r\n" + listed("AFTER.ZIP", "12-21-26") + "\r\n" +
                kIndent + "After\r\n" + kIndent + "CR-separated\r\n" + listed("NEXTYEAR.ZIP", "01-02-27") + "\r\n" +
                kIndent + "Next year\r\n" + kIndent + "after an empty field\r\n" + listed("SLASH.ZIP", "12/22/26") +
                "\r\n" + kIndent + "Slashes\r\n" + "\xfe File Area #6 \"Low\"\r\n" + listed("LOW.ZIP", "12-25-26") +
                "\r\n" + kIndent + "For lower levels\r\n" + "-----\r\n5 new files found.\r\n");
}

TEST_F(NewFilesTest, OneAreaOrAnAreaBeyondTheFile) {
  const std::string a = add_list("a", file_line("A.ZIP", "12-25-26", "In A"), 2026, 12, 25);
  const std::string b = add_list("b", file_line("B.ZIP", "12-25-26", "In B"), 2026, 12, 25);
  write_areas({{"A", 10, a}, {"B", 10, b}});

  // A value from 1 to 254 names one area; the heading keeps its real number, 2.
  user.files_scan = 2;
  scan();
  EXPECT_EQ(new_files(), std::string(kHeading) + "\xfe File Area #2 \"B\"\r\n" + listed("B.ZIP", "12-25-26") + "\r\n" +
                             kIndent + "In B\r\n-----\r\n1 new files found.\r\n");

  // No such record exists. The file is still written, with its heading and a count of 0.
  user.files_scan = 200;
  scan();
  EXPECT_EQ(new_files(), std::string(kHeading) + "-----\r\n0 new files found.\r\n");

  // The earlier scan left a file, so it is removed first; otherwise its absence below would prove
  // nothing.
  fs::remove(board.file("work/NEWFILES.DAT"));
  user.files_scan = 0;
  scan();
  EXPECT_FALSE(in_work("NEWFILES.DAT"));
}

TEST_F(NewFilesTest, AccessRule) {
  // The pairs with level 10 try callers below, at and above it with different flags. A caller at
  // 20 is shut out by exact alone, and one at 5 gets in by lower even with exact set. The cases
  // with -1 make sure that levels are compared as signed numbers.
  const struct {
    int caller, level, lower, exact;
    bool in;
  } cases[] = {
      {10, 10, 0, 0, true},  {20, 10, 0, 0, true}, {5, 10, 0, 0, false}, {5, 10, 1, 0, true},  {10, 10, 0, 1, true},
      {20, 10, 0, 1, false}, {5, 10, 0, 1, false}, {5, 10, 1, 1, true},  {-1, 0, 0, 0, false}, {-1, 0, 1, 0, true},
  };
  for (const auto& c : cases) {
    FileArea a;
    a.level = static_cast<int16_t>(c.level);
    a.lower_flag = static_cast<uint8_t>(c.lower);
    a.exact_flag = static_cast<uint8_t>(c.exact);
    EXPECT_EQ(area_in_scan(a, 3, static_cast<int16_t>(c.caller), 255), c.in)
        << c.caller << " " << c.level << " " << c.lower << c.exact;
    // Asking for the area by its own number gives no more access than asking for all of them.
    EXPECT_EQ(area_in_scan(a, 3, static_cast<int16_t>(c.caller), 3), c.in);
    // Another area's number keeps it out whatever the level.
    EXPECT_FALSE(area_in_scan(a, 3, static_cast<int16_t>(c.caller), 4));
    // The excluded flag wins over the level and the other flags.
    a.excluded_flag = 1;
    EXPECT_FALSE(area_in_scan(a, 3, static_cast<int16_t>(c.caller), 255));
  }
}

TEST(FileLines, DateAndFields) {
  // Two-digit years turn at 80: 80 is 1980 and 79 is 2079. The line ending in "12-20-2" has 30
  // characters where 31 are needed, which gives 0 and not -1, because the comma at 17 is there.
  // With a semicolon in that place the line describes no file.
  const struct {
    std::string line;
    long date;
  } dates[] = {
      {listed("A.ZIP", "12-20-26"), 20261220},
      {listed("A.ZIP", "01-05-80"), 19800105},
      {listed("A.ZIP", "01-05-79"), 20790105},
      {listed("A.ZIP", "12-20-2"), 0},  // cut before the year's second digit
      {listed("A.ZIP", "AB-20-26"), 0},
      {listed("A.ZIP", " 1-20-26"), 0},
      {"A.ZIP            ;  12 12-20-26", -1},
      {"A.ZIP", -1},
      {"", -1},
  };
  for (const auto& d : dates) EXPECT_EQ(file_line_date(d.line), d.date) << d.line;

  using V = std::vector<std::string_view>;
  // The literals are split because a hex escape takes in all the hex digits that follow: "\x02b"
  // would be one character, 2B.
  EXPECT_EQ(file_line_fields("a\x02"
                             "b\rc"),
            (V{"a", "b", "c"}));
  // Separators at the start, in a pair and at the end produce no empty fields.
  EXPECT_EQ(file_line_fields("\x02"
                             "a\x02\x02"
                             "b\x02"),
            (V{"a", "b"}));
  EXPECT_EQ(file_line_fields(""), V{});
}

TEST_F(NewFilesTest, DosAreaPathsResolveThroughTheDriveMap) {
  // The directories are upper case on disk and lower case in the area record, so the match must
  // not depend on case.
  add_list("FILES/UPLOADS", file_line("DOS.ZIP", "12-21-26", "Found by its DOS path"), 2026, 12, 21);
  setenv("PELORIN_DRIVE_Q", board.path().c_str(), 1);
  // R: has no mapping. Its path would lead to the same list, so a second heading would show that
  // the drive letter had been ignored.
  write_areas({{"Uploads", 10, "Q:\\files\\uploads\\"}, {"Unmapped", 10, "R:\\FILES\\UPLOADS\\"}});
  scan();
  EXPECT_EQ(new_files(), std::string(kHeading) + "\xfe File Area #1 \"Uploads\"\r\n" + listed("DOS.ZIP", "12-21-26") +
                             "\r\n" + kIndent + "Found by its DOS path\r\n-----\r\n1 new files found.\r\n");
}

TEST_F(NewFilesTest, DamagedAreaFileAndLists) {
  // Over-long length bytes are cut to their fields; a short last record is
  // no area; a list line longer than 256 characters goes on as a new line.
  const std::string dir = add_list("long", "", 2026, 12, 21);
  // The line is 334 characters long: 31 for name, size and date, the 02h, 300 x's and the line
  // end. The first read takes 256 of them. The 76 x's left over come back as a line with no comma
  // at 17 and are dropped.
  std::string long_line = file_line("LONG.ZIP", "12-21-26", std::string(300, 'x'));
  // The Ctrl-Z stands at the start of a line, so nothing before it is left to return and
  // AFTEREOF.ZIP must not be listed.
  board.write("long/SFFILES.BBS", long_line + file_line("NEXT.ZIP", "12-21-26", "next") + "\x1a" +
                                      file_line("AFTEREOF.ZIP", "12-21-26", "behind Ctrl-Z"));
  // Writing the list again changed its time, so the date is set once more.
  set_mtime(board.file("long/SFFILES.BBS"), 2026, 12, 21, 12, 30);
  Area full{std::string(40, 'N'), 10, dir};
  // Taken at its word, this length would carry the name on into the directory field.
  full.name_length = 255;
  Area wild{"Wild", 10, std::string(60, 'D')};
  // The directory is cut to its 60 characters, and as no such directory exists the area gives no
  // heading.
  wild.dir_length = 255;
  // The 100 bytes at the end are less than a record and must end the scan without becoming area 3.
  write_areas({full, wild}, std::string(100, '\x01'));

  scan();
  const std::string first = long_line.substr(0, 256);
  // Of the 256 characters, the first 31 are the listed field, number 31 is the 02h and the other
  // 224 are the description.
  EXPECT_EQ(new_files(), std::string(kHeading) + "\xfe File Area #1 \"" + std::string(40, 'N') + "\"\r\n" +
                             first.substr(0, 31) + "\r\n" + kIndent + first.substr(32) + "\r\n" +
                             listed("NEXT.ZIP", "12-21-26") + "\r\n" + kIndent +
                             "next\r\n-----\r\n2 new files found.\r\n");
}

TEST_F(NewFilesTest, MissingAreaFileIsReported) {
  user.files_scan = 255;
  const NewFilesOutcome o = scan();
  EXPECT_EQ(o.status.entry(), records::kTextNewFilesUnavailable);
  EXPECT_EQ(o.status.error(), ENOENT);
  EXPECT_EQ(o.status.path(), dirs.gen_dir + "SFFAREA.DAT");
  // The output is opened only after the area file, so a failure there leaves no file.
  EXPECT_FALSE(in_work("NEWFILES.DAT"));
}

TEST_F(NewFilesTest, EndingSessionStopsAtTheNextArea) {
  const std::string a = add_list("a", file_line("A.ZIP", "12-25-26", "In A"), 2026, 12, 25);
  const std::string b = add_list("b", file_line("B.ZIP", "12-25-26", "In B"), 2026, 12, 25);
  write_areas({{"A", 10, a}, {"B", 10, b}});
  // The end is asked for before each area: at 0 no area is read, at 1 area A is finished and B is
  // not begun. The closing lines are written in both cases.
  const struct {
    int polls_before_end;
    std::string listed;
  } cases[] = {
      {0, std::string(kHeading) + "-----\r\n0 new files found.\r\n"},
      {1, std::string(kHeading) + "\xfe File Area #1 \"A\"\r\n" + listed("A.ZIP", "12-25-26") + "\r\n" + kIndent +
              "In A\r\n-----\r\n1 new files found.\r\n"},
  };
  for (const auto& c : cases) {
    polls_before_end = c.polls_before_end;
    scan();
    EXPECT_EQ(new_files(), c.listed) << c.polls_before_end;
  }
}

TEST_F(NewFilesTest, MultiNodeReadsAWorkCopyAndRemovesIt) {
  const std::string a = add_list("a", file_line("A.ZIP", "12-25-26", "In A"), 2026, 12, 25);
  const std::string b = add_list("b", file_line("B.ZIP", "12-25-26", "In B"), 2026, 12, 25);
  write_areas({{"A", 10, a}, {"B", 10, b}});
  dirs.multi_node = true;
  // The result is the same as without copies, which lets the failed-copy scan below be checked
  // against it too.
  const std::string expected = std::string(kHeading) + "\xfe File Area #1 \"A\"\r\n" + listed("A.ZIP", "12-25-26") +
                               "\r\n" + kIndent + "In A\r\n" + "\xfe File Area #2 \"B\"\r\n" +
                               listed("B.ZIP", "12-25-26") + "\r\n" + kIndent +
                               "In B\r\n-----\r\n2 new files found.\r\n";
  scan();
  EXPECT_EQ(new_files(), expected);
  EXPECT_FALSE(in_work("$FILE.DIR"));
  // Copies that succeed are not logged.
  EXPECT_EQ(board.log(), "");

  // A copy that cannot be made is logged with the area number, and the list
  // is read where it lies (not another area's old copy).
  fs::create_directories(board.path() + "work/$FILE.DIR");
  scan();
  EXPECT_EQ(new_files(), expected);
  // Text 38 with the area number after it: area 1, then area 2.
  EXPECT_EQ(board.log(), "    TEXT381\r\n    TEXT382\r\n");
  // Out of the way again, so that copies can be made in the next scan.
  fs::remove(board.path() + "work/$FILE.DIR");

  // The copy comes before the date check: a list that is not there is
  // logged with its area number, an unchanged one is copied and left out.
  const std::string old_list = add_list("old", file_line("OLD.ZIP", "12-01-26", "Old"), 2026, 12, 1);
  // Gone is area 2. Its copy fails and is logged, then its missing date makes it count as old, so
  // it is skipped before the open that would log a second line.
  write_areas({{"A", 10, a}, {"Gone", 10, board.path() + "gone/"}, {"Old", 10, old_list}});
  // Clears the log of the scan before, so that only the new lines are compared.
  fs::remove(board.file("CALLERS.TMP"));
  scan();
  EXPECT_EQ(new_files(), std::string(kHeading) + "\xfe File Area #1 \"A\"\r\n" + listed("A.ZIP", "12-25-26") + "\r\n" +
                             kIndent + "In A\r\n-----\r\n1 new files found.\r\n");
  EXPECT_EQ(board.log(), "    TEXT382\r\n");
  // The last copy made was that of the old list, which was not read; it has to be removed all the
  // same.
  EXPECT_FALSE(in_work("$FILE.DIR"));
}

}  // namespace
}  // namespace spitfire
