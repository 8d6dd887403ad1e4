#include <cstring>
#include <random>
#include <string>

#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "doorio/test_fixture.h"

namespace doorio {
namespace {

using testing::door_sys_lines;
using testing::DoorTest;

// Takes exactly six characters, so a date compares without relying on a terminator, and a cleared
// date of six NULs can be compared too.
std::string field6(const char* f) { return std::string(f, 6); }

// The kind comes from the path text alone; none of these files has to exist. Where two names
// match, as in a DOOR.SYS below PCBOARD, the order of the tests decides.
TEST(DropKindTest, ChosenByNameInOrder) {
  struct Case {
    const char* path;
    DropKind kind;
  } cases[] = {
      {"C:\\BBS\\DOOR.SYS", DropKind::kDoorSys},
      {"c:\\bbs\\door.sys", DropKind::kDoorSys},
      {"C:\\PCBOARD\\DOOR.SYS", DropKind::kPcboardNew},  // PCBOARD is tested first
      {"/srv/bbs/CALLINFO.BBS", DropKind::kCallinfo},
      {"/srv/dorinfo1.def", DropKind::kDorinfo},
      {"/srv/GENERIC.SYS", DropKind::kGeneric},
      {"/srv/door.sys.bak", DropKind::kDoorSys},  // a plain substring test
      {"C:\\BBS\\EXITINFO.BBS", DropKind::kNone},
      {"", DropKind::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(drop_kind_for_path(c.path, nullptr), c.kind) << c.path;
  // Starts with a value that neither call should leave behind, so a digit that was not written
  // would show.
  char digit = 'x';
  drop_kind_for_path("/x/DORINFO3.DEF", &digit);
  EXPECT_EQ(digit, '3');
  // Without a digit after DORINFO the result is 0, which must also replace the '3' of the call
  // before.
  drop_kind_for_path("/x/DORINFO", &digit);
  EXPECT_EQ(digit, 0);
}

TEST(DropRulesTest, YesNoNumberAndDates) {
  EXPECT_EQ(yes_no_flag("Y"), 1);
  EXPECT_EQ(yes_no_flag("y"), 1);
  EXPECT_EQ(yes_no_flag("N"), 0);
  EXPECT_EQ(yes_no_flag("n"), 0);
  EXPECT_EQ(yes_no_flag(""), 0);
  EXPECT_EQ(drop_number("42"), 42);
  EXPECT_EQ(drop_number("-5"), -5);
  EXPECT_EQ(drop_number("12ab"), 12);
  EXPECT_EQ(drop_number("x"), 0);
  EXPECT_EQ(drop_number("70000"), static_cast<int16_t>(70000 % 65536));  // 16-bit wrap, no overflow
  // Pins no value for 300 digits, just that the conversion returns and gives the same result
  // twice.
  EXPECT_EQ(drop_number(std::string(300, '9')), drop_number(std::string(300, '9')));
  char date[7] = {};
  mmddyy_to_yymmdd("12-24-26", date);
  EXPECT_EQ(field6(date), "261224");
  // A four-digit year gives the same six characters as a two-digit one.
  mmddyy_to_yymmdd("12-24-2026", date);
  EXPECT_EQ(field6(date), "261224");
  // The buffer still holds 261224 here, so this shows that an incomplete date clears the field
  // instead of leaving the old one.
  mmddyy_to_yymmdd("1-2", date);
  EXPECT_EQ(field6(date), std::string(6, '\0'));
}

TEST(DropRulesTest, SplitKeepsLoneCrAndStopsAtCtrlZ) {
  // The literal is broken after \x1A because a hex escape swallows the hex digits that follow it,
  // and 'e' is one.
  DropLines l = split_drop_text(
      "a\r\nb\rc\r\nd\x1A"
      "e\r\nf\r\n");
  ASSERT_EQ(l.lines.size(), 3u);
  EXPECT_EQ(l.line(1), "a");
  EXPECT_EQ(l.line(2), "b\rc");
  EXPECT_EQ(l.line(3), "d");
  // Asking for a line past the last one gives an empty text, which lets the readers skip checks
  // for missing lines.
  EXPECT_EQ(l.line(4), "");
  // The third line was ended by Ctrl-Z and not by a line end, so it adds a line but no count.
  EXPECT_EQ(l.line_ends, 2);
}

class DoorSysTest : public DoorTest {};

// Every field is compared with its line in the sample file, so a reader that slips by one line
// fails here.
TEST_F(DoorSysTest, FullFile) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  const DoorSession& s = session();
  EXPECT_EQ(s.drop_kind, DropKind::kDoorSys);
  EXPECT_EQ(s.port, 1);
  EXPECT_STREQ(s.port_text, "1");
  EXPECT_STREQ(s.baud_text, "38400");
  EXPECT_STREQ(s.node, "1");
  EXPECT_STREQ(s.dte_text, "38400");
  EXPECT_EQ(s.local_display, 1);
  EXPECT_EQ(s.printer_on, 0);
  EXPECT_EQ(s.page_bell, 1);
  EXPECT_EQ(s.caller_alarm, 1);
  EXPECT_STREQ(s.user_name, "JOHN DOE");
  EXPECT_STREQ(s.first_name, "JOHN");
  EXPECT_STREQ(s.city, "SPRINGFIELD, IL");
  EXPECT_STREQ(s.home_phone, "217 555-1234");
  EXPECT_STREQ(s.data_phone, "217 555-4321");
  EXPECT_STREQ(s.security_text, "100");
  EXPECT_EQ(s.times_on, 42);
  EXPECT_EQ(field6(s.last_call_date), "261224");
  EXPECT_EQ(s.minutes_allowed, 60);
  EXPECT_EQ(s.color, 1);
  EXPECT_EQ(s.ansi, 1);
  EXPECT_EQ(s.page_length, 24);
  EXPECT_EQ(field6(s.expiry_date), "271231");
  EXPECT_EQ(s.record_number, 5);
  EXPECT_STREQ(s.uploads, "10");
  EXPECT_STREQ(s.downloads, "20");
  EXPECT_STREQ(s.daily_k, "300");
  EXPECT_STREQ(s.main_dir, "C:\\SF\\");
  EXPECT_STREQ(s.gen_dir, "C:\\SF\\GEN\\");
  EXPECT_STREQ(s.event_time, "21:30");
  EXPECT_EQ(s.error_correcting, 1);
  EXPECT_STREQ(s.last_call_time, "18:45");
  EXPECT_STREQ(s.upload_k, "1234");
  EXPECT_STREQ(s.download_k, "5678");
  // Line 42's credit is banked, not counted in the time left.
  EXPECT_EQ(s.time_banked, -5);
  EXPECT_EQ(s.time_adjust, 0);
  EXPECT_EQ(s.used_adjust, 0);
  EXPECT_EQ(s.local_mode, 0);
  // The call time is the door's own start.
  EXPECT_STREQ(s.call_time, "00:00");
  // Start time and date are compared with fixed texts, so the test depends on a clock held at
  // midnight of 01/01/27.
  EXPECT_STREQ(s.start_time, "00:00:00");
  EXPECT_STREQ(s.today, "01/01/27");
}

TEST_F(DoorSysTest, UnixLineEndsReadTheSame) {
  // The second argument replaces the line end that open_with puts between the lines.
  ASSERT_EQ(open_with(door_sys_lines(), "\n"), OpenResult::kOpened);
  EXPECT_STREQ(session().user_name, "JOHN DOE");
  EXPECT_STREQ(session().download_k, "5678");
}

// Cutting the sample to 31 lines gives 31 line ends, which makes the reader stop before the
// directories and the error-correcting flag.
TEST_F(DoorSysTest, ShortVariantStopsAfterLine31) {
  auto lines = door_sys_lines();
  lines.resize(31);
  ASSERT_EQ(open_with(lines), OpenResult::kOpened);
  EXPECT_STREQ(session().daily_k, "300");
  EXPECT_STREQ(session().main_dir, "");
  EXPECT_STREQ(session().gen_dir, "");
  EXPECT_EQ(session().error_correcting, 0);
}

TEST_F(DoorSysTest, ExactlyThirtyOneLineEndsIgnoreLaterText) {
  auto lines = door_sys_lines();
  lines.resize(31);
  // join_lines ends each line, so the file holds 31 line ends but 32 lines; the variant must
  // follow the ends.
  dir_.write("DOOR.SYS", testing::join_lines(lines) + "C:\\MAIN");  // unterminated 32nd line
  ASSERT_EQ(door_open(dir_.file("DOOR.SYS").c_str()), OpenResult::kOpened);
  EXPECT_STREQ(session().main_dir, "");
}

TEST_F(DoorSysTest, LocalModeOnComZero) {
  auto lines = door_sys_lines();
  lines[0] = "COM0:";
  lines[1] = "14400";
  ASSERT_EQ(open_with(lines), OpenResult::kOpened);
  EXPECT_EQ(session().port, 0);
  EXPECT_STREQ(session().baud_text, "Local");
  EXPECT_EQ(session().local_mode, 1);
  EXPECT_STREQ(session().node, "1");  // the lines after stay in place
  door_print("nothing to the line");
  // In local mode printing must leave nothing in what was sent to the line.
  EXPECT_EQ(sent(), "");
}

TEST_F(DoorSysTest, GraphicsCodes) {
  struct Case {
    const char* code;
    const char* ansi_line;
    uint16_t color, ansi;
  } cases[] = {
      {"GR", "N", 1, 1}, {"NG", "N", 0, 0}, {"7E", "N", 0, 0}, {"NG", "Y", 0, 1}, {"7E", "Y", 0, 1}, {"", "N", 0, 0},
  };
  for (const Case& c : cases) {
    // The reader ORs into ansi, so a 1 left over from the GR case would make the NG and N case
    // fail.
    door_reset_for_testing();
    door_set_service_thread(false);
    auto lines = door_sys_lines();
    lines[19] = c.code;
    lines[38] = c.ansi_line;
    ASSERT_EQ(open_with(lines), OpenResult::kOpened);
    EXPECT_EQ(session().color, c.color) << c.code << "/" << c.ansi_line;
    EXPECT_EQ(session().ansi, c.ansi) << c.code << "/" << c.ansi_line;
    door_close();
  }
}

TEST_F(DoorSysTest, LongFieldsAreCut) {
  auto lines = door_sys_lines();
  // Exactly 25 characters, the most the name field takes. Its first word has 21, so first_name
  // keeps the first 14 of them.
  lines[9] = "BARTHOLOMEWFITZGERALD SON";
  // Unlike the name and the directories, a city that is too long is cut to 24 characters and the
  // file is still accepted.
  lines[10] = std::string(300, 'C');
  lines[32] = std::string(81, 'D');
  ASSERT_EQ(open_with(lines), OpenResult::kOpened);
  EXPECT_STREQ(session().user_name, "BARTHOLOMEWFITZGERALD SON");
  EXPECT_STREQ(session().first_name, "BARTHOLOMEWFIT");
  EXPECT_EQ(std::string(session().city), std::string(24, 'C'));
  EXPECT_EQ(std::string(session().main_dir), std::string(81, 'D'));
}

// A file without a caller, and a name or directory that its field would
// cut into another caller's name or another directory, are refused with
// the reason; the session's caller stays unset.
TEST_F(DoorSysTest, FileThatWouldNameNobodyOrTheWrongOneIsRefused) {
  // Its first 25 characters end just before the blank, so a cut would leave
  // "BARTHOLOMEWFITZGERALDSONS", a complete name of somebody else.
  const std::string name29 = "BARTHOLOMEWFITZGERALDSONS ZED";
  // Three characters of "C:\" and 79 more make 82, one over the limit.
  const std::string dir82 = "C:\\" + std::string(79, 'D');
  const struct {
    const char* what;
    std::string content;  // empty: the lines below, line n replaced
    int line;
    std::string value;
    std::string why;
  } cases[] = {
      {"no bytes", "", 0, "", "DOOR.SYS is empty"},
      {"only end-of-file marks", "\x1A\x1A", 0, "", "DOOR.SYS is empty"},
      {"empty name", "", 10, "", "DOOR.SYS line 10 holds no caller name"},
      {"name of 26", "", 10, name29.substr(0, 26),
       "DOOR.SYS line 10 (caller name) is longer than 25 characters: " + name29.substr(0, 26)},
      {"name of 30", "", 10, name29 + "X",
       "DOOR.SYS line 10 (caller name) is longer than 25 characters: " + name29 + "X"},
      {"main directory of 82", "", 33, dir82,
       "DOOR.SYS line 33 (main directory) is longer than 81 characters: " + dir82},
      {"GEN directory of 82", "", 34, dir82,
       "DOOR.SYS line 34 (GEN directory) is longer than 81 characters: " + dir82},
  };
  for (const auto& c : cases) {
    door_reset_for_testing();
    door_set_service_thread(false);
    auto lines = door_sys_lines();
    // Case line numbers count from 1; 0 means that content is written as it stands.
    if (c.line > 0) lines[static_cast<size_t>(c.line - 1)] = c.value;
    dir_.write("DOOR.SYS", c.line > 0 ? testing::join_lines(lines) : c.content);
    EXPECT_EQ(door_open(dir_.file("DOOR.SYS").c_str()), OpenResult::kUnusable) << c.what;
    EXPECT_EQ(door_open_error(), c.why) << c.what;
    EXPECT_FALSE(door_is_open()) << c.what;
    // The refusal must come before the session is filled, or the name would already be there.
    EXPECT_STREQ(session().user_name, "") << c.what;
  }
  // Fields at their limits are whole.
  auto lines = door_sys_lines();
  lines[9] = name29.substr(0, 25);
  lines[32] = dir82.substr(0, 81);
  ASSERT_EQ(open_with(lines), OpenResult::kOpened);
  // The last refused case left its reason behind; an open that works must leave none.
  EXPECT_EQ(door_open_error(), "");
  EXPECT_EQ(std::string(session().user_name), name29.substr(0, 25));
  door_close();
}

TEST_F(DoorSysTest, Errors) {
  EXPECT_EQ(door_open(dir_.file("DOOR.SYS").c_str()), OpenResult::kCannotOpen);  // missing
  // This file was not written either, yet the answer differs from the one above: the kind is
  // settled from the name before the file is opened.
  EXPECT_EQ(door_open(dir_.file("EXITINFO.BBS").c_str()), OpenResult::kUnknownKind);
  dir_.write("DOOR.SYS", "C");
  EXPECT_EQ(door_open(dir_.file("DOOR.SYS").c_str()), OpenResult::kUnusable);
  EXPECT_FALSE(door_is_open());
}

TEST_F(DoorSysTest, CaseOfThePathDoesNotMatter) {
  dir_.write("door.sys", testing::join_lines(door_sys_lines()));
  EXPECT_EQ(door_open(dir_.file("door.sys").c_str()), OpenResult::kOpened);
  EXPECT_STREQ(session().user_name, "JOHN DOE");
}

// Empty, truncated, overlong and garbage files never crash or overflow a
// field; every text stays terminated within its buffer.
TEST_F(DoorSysTest, BadContentIsReadSafely) {
  // A fixed seed gives the same junk in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // The last entry needs its length of 6, since it starts with a NUL and would otherwise be an
  // empty string.
  std::vector<std::string> contents = {
      "",
      "COM1:\r\n2400\r\n",
      "COM",
      std::string(5000, 'x'),
      std::string(5000, '\n'),
      std::string(100, '\r'),
      std::string("\0\0\0\r\n\0", 6),
  };
  for (int i = 0; i < 20; ++i) {
    std::string junk(1 + rng() % 4000, '\0');
    for (char& c : junk) c = static_cast<char>(rng() % 256);
    contents.push_back(junk);
  }
  for (const std::string& content : contents) {
    door_reset_for_testing();
    door_set_service_thread(false);
    dir_.write("DOOR.SYS", content);
    const OpenResult code = door_open(dir_.file("DOOR.SYS").c_str());
    EXPECT_TRUE(code == OpenResult::kOpened || code == OpenResult::kUnusable);
    const DoorSession& s = session();
    // The limits are the widths given to copy_field; a missing terminator would show as a longer
    // text.
    EXPECT_LE(std::strlen(s.user_name), 25u);
    EXPECT_LE(std::strlen(s.first_name), 14u);
    EXPECT_LE(std::strlen(s.city), 24u);
    EXPECT_LE(std::strlen(s.main_dir), 81u);
    EXPECT_LE(std::strlen(s.baud_text), 5u);
    EXPECT_LE(std::strlen(s.node), 2u);
    door_close();
  }
}

TEST_F(DoorSysTest, ReopenReadsTheFileAgain) {
  ASSERT_EQ(open_remote(), OpenResult::kOpened);
  door_close();
  auto lines = door_sys_lines();
  lines[18] = "30";
  ASSERT_EQ(open_with(lines), OpenResult::kOpened);
  EXPECT_EQ(session().minutes_allowed, 30);
}

TEST_F(DoorSysTest, OtherKindsAreRecognisedForStartUpToRefuse) {
  dir_.write("DORINFO2.DEF", "BBS\r\nSYS\r\nOP\r\nCOM1\r\n2400\r\n");
  ASSERT_EQ(door_open(dir_.file("DORINFO2.DEF").c_str()), OpenResult::kOpened);
  EXPECT_EQ(session().drop_kind, DropKind::kDorinfo);
  // The node comes from the digit in the file name, followed by a blank.
  EXPECT_STREQ(session().node, "2 ");
  door_close();
  dir_.write("GENERIC.SYS", "X");
  // The name is recognised, so the answer is kUnusable and not kUnknownKind.
  EXPECT_EQ(door_open(dir_.file("GENERIC.SYS").c_str()), OpenResult::kUnusable);
  std::string pcb(160, 'A');
  pcb[114] = ':';
  dir_.write("PCBOARD.SYS", pcb);
  ASSERT_EQ(door_open(dir_.file("PCBOARD.SYS").c_str()), OpenResult::kOpened);
  EXPECT_EQ(session().drop_kind, DropKind::kPcboardNew);
  door_close();
  // Blanking bytes 9 to 28 is the one change to the content, and it turns an accepted file into a
  // refused one.
  pcb.replace(9, 20, std::string(20, ' '));
  dir_.write("PCBOARD.SYS", pcb);
  EXPECT_EQ(door_open(dir_.file("PCBOARD.SYS").c_str()), OpenResult::kUnusable);
}

// The keyword may be in either case. A missing last number and a colon too many are both bad
// specs, while F gets a result of its own.
TEST_F(DoorSysTest, PortSpecs) {
  struct Case {
    const char* port_option;
    OpenResult code;
  } cases[] = {{"PORT:2F8:3", OpenResult::kOpened},
               {"port:3F8:4", OpenResult::kOpened},
               {"PORT:F:1", OpenResult::kNoFossil},
               {"PORT:2F8", OpenResult::kBadPortSpec},
               {"PORT:2F8:3:", OpenResult::kBadPortSpec}};
  for (const Case& c : cases) {
    door_reset_for_testing();
    door_set_service_thread(false);
    dir_.write("DOOR.SYS", testing::join_lines(door_sys_lines()));
    EXPECT_EQ(door_open(dir_.file("DOOR.SYS").c_str(), c.port_option), c.code) << c.port_option;
    if (c.code != OpenResult::kOpened) {
      // After a failed open the session must be in local mode.
      EXPECT_EQ(session().local_mode, 1) << c.port_option;
    }
    door_close();
  }
}

}  // namespace
}  // namespace doorio
