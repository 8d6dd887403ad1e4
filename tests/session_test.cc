// A caller's session with the built door: start-up, the menu and prompt,
// the simple commands, goodbye, the logs and the caller's record.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"

namespace tests {
namespace {

namespace fs = std::filesystem;
using host::testing::run_program_capture;

// The literal is split because a hex escape takes in as many hex digits as follow it: written in
// one piece, \xE13 would be read as a single value too large for a char. Keep the split wherever
// this text is written out, as in the goodbye regex further down.
const std::string kVersion =
    "Pelorin v1.14\xE1"
    "3";
// Built from kVersion, so it must stay below it: constants in one file are initialised in the
// order they appear. The last line ends in a bare \n, and the byte-for-byte comparisons depend on
// that.
const std::string kShutDown = "\r\n  " + kVersion + "\r\n\r\n  Returning to SPITFIRE . . .\n";
// Used with regex_match, which must cover the whole line, so the four leading spaces are part of
// what is checked. Lines from a LOG= file have no indent, and that test puts the spaces back
// before matching.
const std::regex kOpened("    ----- Opened DOOR Pelorin at \\d\\d:\\d\\d:\\d\\d -----");
const std::regex kClosed("    ----- Closed DOOR Pelorin at \\d\\d:\\d\\d:\\d\\d -----");

// The first prompt's output, allowing for a minute boundary passed on the way.
void expect_startup(const std::string& out, const std::string& menu, int minutes = 60) {
  // The later minute is tried first and passes quietly; anything else goes to the EXPECT_EQ, so a
  // real mismatch is shown against the usual text. With the default of 60 the accepted pairs are 1
  // used with 59 left and 0 used with 60 left.
  if (out == startup_text(1, minutes - 1, menu)) return;
  EXPECT_EQ(out, startup_text(0, minutes, menu));
}

// A DOOR.SYS that names nobody, or whose name or directory its field
// would cut into another caller's or another folder, never starts a run:
// code 2 with the reason, and no caller's record, mail or log is touched.
// Beside a caller whose name is the first 25 characters of a longer one,
// the longer one is refused whatever its length up to Spitfire's 30.
TEST(DoorCommandLine, DropFileThatWouldMistakeTheCallerIsRefused) {
  // The length is asserted because the cases below are built on it: adding "S" gives 26
  // characters, one over the limit, and adding " ZEDS" gives 30.
  const std::string first25 = "BARTHOLOMEW FITZGERALDSON";
  ASSERT_EQ(first25.size(), 25u);
  // A slash, 81 letters and a slash make 83 characters, two more than the 81 named in the refusal.
  const std::string long_dir = "/" + std::string(81, 'D') + "/";
  const struct {
    const char* what;
    bool no_bytes;
    std::string name;
    std::string main_dir, gen_dir;  // empty: the board's
    std::string why;
  } cases[] = {
      {"no bytes", true, "", "", "", "DOOR.SYS is empty"},
      {"empty name", false, "", "", "", "DOOR.SYS line 10 holds no caller name"},
      {"26 characters", false, first25 + "S", "", "",
       "DOOR.SYS line 10 (caller name) is longer than 25 characters: " + first25 + "S"},
      {"30 characters", false, first25 + " ZEDS", "", "",
       "DOOR.SYS line 10 (caller name) is longer than 25 characters: " + first25 + " ZEDS"},
      {"main directory", false, first25, long_dir, "",
       "DOOR.SYS line 33 (main directory) is longer than 81 characters: " + long_dir},
      {"GEN directory", false, first25, "", long_dir,
       "DOOR.SYS line 34 (GEN directory) is longer than 81 characters: " + long_dir},
  };
  for (const auto& c : cases) {
    DoorHome home;
    install_default_home(home);
    BoardSpec board;
    // The board knows the 25-character caller and both longer names, so a refusal cannot be put
    // down to an unknown caller. A door that cut the longer names to 25 characters would find a
    // real but different caller here and in USERS.PEL.
    board.users = {"SYSOP", first25, first25 + " ZEDS", first25 + "S"};
    home.write_board(board);
    // The bytes are kept so that the file can be compared whole after the run; any update to the
    // other caller's record would show.
    const std::string users = user_record(first25);
    home.write_home("USERS.PEL", users);
    DoorSys door;
    door.name = c.name;
    door.record = 2;
    door.main_dir = c.main_dir;
    door.gen_dir = c.gen_dir;
    home.write_door_sys(door);
    // This has to follow write_door_sys, since it replaces the file just written with an empty
    // one.
    if (c.no_bytes) write_file(home.door_sys_path(), "");
    auto r = run_program_capture({build_path("door/pelorin"), home.door_sys_path()}, "", home.env(), home.home());
    // The process ends with status 1 although the text says Code 2: the code in brackets tells the
    // causes apart, while the exit status stays the same for these refusals.
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.err, "* Error opening Pelorin DOOR [Code 2]\n" + c.why + "\n") << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(home.read_home("USERS.PEL"), users) << c.what;
    // Both places are checked because the caller log goes to the GEN directory when the drop file
    // gives one and to the current directory otherwise, as OtherDropFileKindIsRefused shows.
    EXPECT_FALSE(file_exists(home.gen_dir() + "CALLERS.TMP")) << c.what;
    EXPECT_FALSE(file_exists(home.home() + "CALLERS.TMP")) << c.what;
  }
}

// GoogleTest builds a new fixture object for each test, so each starts from a freshly installed
// home. Tests then rewrite single files before starting the door, which reads them at start-up.
// Within one test home_ is shared, so loops over cases must clear whatever an earlier pass left
// that they count afterwards.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { install_default_home(home_); }
  std::string callers_log() const { return home_.gen_dir() + "CALLERS.TMP"; }
  // Starts, waits for the first prompt.
  std::unique_ptr<host::testing::ChildSession> start_at_prompt(const StartOptions& o = {}) {
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a pointer. A missing prompt is therefore recorded as a failure, with
    // the output so far, and the calling test carries on with the session.
    auto s = start_door(home_, o);
    EXPECT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
    return s;
  }

  DoorHome home_;
};

TEST(DoorCommandLine, NoArgumentGivesUsageAndCode1) {
  // No home is installed, as the run is expected to end at the missing argument before any board
  // file matters.
  auto r = run_program_capture({build_path("door/pelorin")}, "", {{"PELORIN_CONSOLE", "none"}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "\n" + kVersion +
                       "\n.QWK-Compatible Mail Door for SPITFIRE 3.x\n\nRefer to documentation for correct syntax.\n");
  EXPECT_EQ(r.out, "");
}

TEST(DoorCommandLine, DropFileThatCannotBeOpenedGivesItsCode) {
  DoorHome home;
  write_file(home.gen_dir() + "EXITINFO.BBS", "x\r\n");
  write_file(home.gen_dir() + "ONEBYTE/DOOR.SYS", "x");
  // The three paths give the three codes: a file that is not there, a DOOR.SYS of a single byte,
  // and a drop file with another name, EXITINFO.BBS.
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {home.gen_dir() + "missing/DOOR.SYS", 1},
      {home.gen_dir() + "ONEBYTE/DOOR.SYS", 2},
      {home.gen_dir() + "EXITINFO.BBS", 3},
  };
  for (const auto& c : cases) {
    auto r = run_program_capture({build_path("door/pelorin"), c.path}, "", home.env(), home.home());
    EXPECT_EQ(r.exit_code, 1) << c.path;
    // The whole of standard error is compared, and it ends at the bracket with no line end and no
    // reason. Code 2 for a DOOR.SYS that could be read but names no usable caller has both, so the
    // two forms must not be merged.
    EXPECT_EQ(r.err, "* Error opening Pelorin DOOR [Code " + std::to_string(c.code) + "]") << c.path;
    EXPECT_EQ(r.out, "") << c.path;
  }
}

TEST_F(SessionTest, StartupMenuPromptAndQuitByteForByte) {
  auto s = start_at_prompt();
  expect_startup(s->output(), kMenuBbs);
  ASSERT_TRUE(s->send("q\r"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  // unmatched_output leaves out what read_until already consumed, so this covers the bytes after
  // the prompt: the key echoed in the case it was typed, a line end, then the shutdown text with
  // nothing after it.
  EXPECT_EQ(s->unmatched_output(), "q\r\n" + kShutDown);
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
}

TEST_F(SessionTest, LineAsAnInheritedDescriptor) {
  host::testing::ChildOptions o = home_.door_options({home_.door_sys_path()});
  // This number and the one in "fd:5" below must agree: the first places the line on that
  // descriptor in the child, the second tells the door where to look for it.
  o.line_as_fd = 5;
  for (auto& e : o.env)
    if (e.first == "PELORIN_COM1") e.second = "fd:5";
  host::testing::ChildSession s;
  ASSERT_TRUE(s.start(o)) << s.error();
  ASSERT_TRUE(s.read_until(kPrompt, kWaitMs)) << s.output() << s.stderr_output();
  expect_startup(s.output(), kMenuBbs);
  quit_door(s);
}

TEST_F(SessionTest, ColourBannerMenuAndPrompt) {
  DoorSys door;
  door.color = true;
  home_.write_door_sys(door);
  auto s = start_at_prompt();
  const std::string& out = s->output();
  // Eleven is the width of the name bar between them, two spaces, the seven letters of Pelorin and
  // two spaces, so the edges line up with it.
  const std::string top(11, '\xDC'), bottom(11, '\xDF');
  EXPECT_NE(out.find("\033[2J\033[H\033[1;37m  " + top + "\r\n  \033[0;34;47m  Pelorin  \033[0m  \033[1;36m\r\n\033[1;30m  " +
                     bottom + "\r\n\r\n\033[1;36m  " + kVersion +
                     "\r\n  .QWK-Compatible Mail Door for SPITFIRE 3.x\n\r\n"
                     "\033[1;34mInitializing, Please Wait..."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(std::string("\r\n") + kMenuClr), std::string::npos);
  EXPECT_EQ(out.find("MENU (plain)"), std::string::npos);
  // The prompt match can finish before the colour change that follows it has arrived. The pattern
  // below is anchored at the end of the output and includes that last sequence, so the extra read
  // is needed.
  s->read_for(300);  // typing starts in light grey
  EXPECT_TRUE(std::regex_search(s->output(), std::regex("\033\\[0;36m\r\n\\(\033\\[1;36m[01] \033\\[0;36mused, "
                                                        "\033\\[1;36m(60|59) \033\\[0;36mmin\\. left\\) "
                                                        "\033\\[1;37mPelorin Command\\? \033\\[0;37m$")))
      << s->output();
  quit_door(*s);
}

TEST_F(SessionTest, ColourCallerWithoutColourMenuGetsPlainMenuInWhite) {
  DoorSys door;
  door.color = true;
  home_.write_door_sys(door);
  // With the colour menu gone, the door is expected to send the plain menu after a switch to
  // bright white, where the test above finds the colour file and no plain text.
  fs::remove(home_.home() + "PELMENU.CLR");
  auto s = start_at_prompt();
  EXPECT_NE(s->output().find(std::string("\033[1;37m\r\n") + kMenuBbs), std::string::npos) << s->output();
  quit_door(*s);
}

TEST_F(SessionTest, HelpAndExpertMode) {
  auto s = start_at_prompt();
  ASSERT_TRUE(s->send("?\r"));
  ASSERT_TRUE(s->read_until(std::string("?\r\n\r\n") + kHelpText + " Press (Enter) to continue: ", kWaitMs))
      << s->output();
  ASSERT_TRUE(s->send("\r"));
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  EXPECT_NE(s->output().rfind("MENU (plain)"), std::string::npos);

  ASSERT_TRUE(s->send("X\r"));
  ASSERT_TRUE(s->read_until("X\r\nExpert Mode ON\r\n", kWaitMs));
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  // Marks the output so far, so that the search below looks at what follows the H command and does
  // not find the menus shown earlier.
  size_t before = s->output().size();
  ASSERT_TRUE(s->send("H\r"));  // any answer but an empty one: no menu
  ASSERT_TRUE(s->read_until(" Press (Enter) to continue: ", kWaitMs));
  ASSERT_TRUE(s->send("\r"));
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  EXPECT_EQ(s->output().find("MENU (plain)", before), std::string::npos);

  ASSERT_TRUE(s->send("\r"));  // an empty answer shows the menu once
  // The opening of the status line is part of the match, so the menu must be followed directly by
  // the prompt's own text.
  ASSERT_TRUE(s->read_until(std::string(kMenuBbs) + "\r\n(", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  quit_door(*s);

  auto records = home_.user_records();
  ASSERT_EQ(records.size(), 1u);
  // A new caller's record has 0 in byte 120, as NewCallerRecordAndCallersLog shows, so the 2 found
  // here comes from the X command.
  EXPECT_EQ(records[0][120], 2) << "expert mode is kept in the record";
}

// Linux terminals keep the cursor where it was on ESC[2J, and their telnet
// and ssh clients send DEL for the Backspace key.
TEST_F(SessionTest, TodaysTerminalsGetHomedClearScreensAndTheirBackspace) {
  DoorSys door;
  door.color = true;
  door.ansi = true;
  home_.write_door_sys(door);
  auto s = start_at_prompt();
  // Each find gives the first place its text occurs, so when the screen is cleared, equal
  // positions mean the first clear is followed at once by the cursor home.
  EXPECT_EQ(s->output().find("\033[2J\033[H"), s->output().find("\033[2J")) << s->output();

  ASSERT_TRUE(s->send("C\r"));
  ASSERT_TRUE(s->read_until("C\r\n\033[2J\033[H", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until("or <Q> to Quit Config: ", kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));

  // If DEL did not take the Z back, the door would get ZX and not the X command. The echo expected
  // is the Z, then backspace, space, backspace to wipe it, then the X.
  ASSERT_TRUE(s->send("Z\x7FX\r"));  // Z typed, taken back, X (expert mode)
  ASSERT_TRUE(s->read_until("Z\b \bX\r\n", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until("Expert Mode ON\r\n", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  quit_door(*s);
}

TEST_F(SessionTest, ExpertModeOffIsStored) {
  // The caller's record stands second and is in lower case, so the door must pass over another
  // caller's record and match the name without regard to case. The flags are 2 | 1 = 3: expert
  // mode plus another bit that has to survive.
  home_.write_home("USERS.PEL", user_record("SOMEONE ELSE") + user_record("john caller", 2 | 1));
  auto s = start_at_prompt();
  // Expert from the record: the first prompt still shows the menu once.
  EXPECT_NE(s->output().find("MENU (plain)"), std::string::npos);
  ASSERT_TRUE(s->send("X\r"));
  ASSERT_TRUE(s->read_until("Expert Mode OFF\r\n", kWaitMs));
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  quit_door(*s);
  auto records = home_.user_records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], user_record("SOMEONE ELSE"));
  // The length 12 is given so that the zero byte after the 11 letters is compared too. The stored
  // spelling must stay as it was, not be replaced by the drop file's capitals.
  EXPECT_EQ(records[1].substr(0, 12), std::string("john caller\0", 12));
  // Turning expert mode off takes the 2 out of 3 and leaves 1; clearing the whole byte would give
  // 0 and fail.
  EXPECT_EQ(records[1][120], 1) << "only the expert bit changes";
}

TEST_F(SessionTest, NewCallerRecordAndCallersLog) {
  auto s = start_at_prompt();
  quit_door(*s);
  auto records = home_.user_records();
  ASSERT_EQ(records.size(), 1u);
  // One record is 128 bytes, and the checks below cover it without a gap: 30 for the name, 6 for
  // the date, 4 digits, 64 zero bytes and the last 24.
  EXPECT_EQ(home_.read_home("USERS.PEL").size(), 128u);
  const std::string& r = records[0];
  EXPECT_EQ(r.substr(0, 30), "JOHN CALLER" + std::string(19, '\0'));
  EXPECT_EQ(r.substr(30, 6), today_yymmdd());
  EXPECT_TRUE(std::regex_match(r.substr(36, 4), std::regex("\\d{4}")));
  EXPECT_EQ(r.substr(40, 64), std::string(64, '\0'));
  // The explicit length is needed because the text holds zero bytes, which would otherwise end it
  // early. Counting from 104, the three \x01 bytes fall on 106 to 108, \xC8 on 118, and the expert
  // flag at 120 is zero.
  EXPECT_EQ(r.substr(104, 24), std::string(" 1\x01\x01\x01\0\0\0\0\0\0\0\0\0\xC8\0\0\0\0\0\0\0\0\0", 24));
  EXPECT_EQ(r.substr(124, 4), std::string(4, '\0'));

  auto lines = log_lines(callers_log());
  ASSERT_EQ(lines.size(), 2u) << read_file(callers_log());
  EXPECT_TRUE(std::regex_match(lines[0], kOpened)) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], kClosed)) << lines[1];
  EXPECT_FALSE(file_exists(home_.root() + "door.log"));
}

TEST_F(SessionTest, LogFileTakesTheLinesWithoutIndent) {
  home_.write_config("LOG=" + home_.root() + "door.log\r\n");
  auto s = start_at_prompt();
  quit_door(*s);
  auto lines = log_lines(home_.root() + "door.log");
  // There is one line more than in CALLERS.TMP, because this log first gets a line with the
  // caller's name and the date.
  ASSERT_EQ(lines.size(), 3u) << read_file(home_.root() + "door.log");
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("JOHN CALLER on \\d\\d/\\d\\d/\\d\\d"))) << lines[0];
  EXPECT_TRUE(std::regex_match("    " + lines[1], kOpened)) << lines[1];
  EXPECT_TRUE(std::regex_match("    " + lines[2], kClosed)) << lines[2];
  // LOG= replaces the caller log; the lines are not written to both.
  EXPECT_FALSE(file_exists(callers_log()));
}

TEST_F(SessionTest, GoodbyeWithEscLogsOffAtOnce) {
  auto s = start_at_prompt(scaled(10));
  ASSERT_TRUE(s->send("G\r"));
  ASSERT_TRUE(s->read_until("G\r\n\r\nHit <Esc> to Logoff now\r\nTEXT48 10 seconds..", kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("\x1b"));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  std::string rest = s->unmatched_output();
  std::string erase12;
  // Twelve is the length of "10 seconds.." (2 + 1 + 7 + 2), and three more erasures are expected
  // after it, 15 in all. The check below wants them at position 0, so nothing may come between the
  // countdown text and its removal.
  for (int i = 0; i < 12 + 3; ++i) erase12 += "\b \b";
  EXPECT_EQ(rest.find(erase12 + "... \r\n\n"), 0u) << rest;
  // The minutes allow for a minute boundary passed during the test: 0 or 1 used, 60 or 59 left.
  // The pattern ends with $, so the farewell must be the last thing the caller receives.
  EXPECT_TRUE(
      std::regex_search(rest, std::regex("\\.\\.\\. \r\n\nYou were online for [01] minutes\\.\r\nYou have (60|59) "
                                         "minutes remaining today\\.\r\nThank you for using Pelorin v1\\.14\xE1"
                                         "3\r\n\r\n$")))
      << rest;
  EXPECT_EQ(rest.find("Returning to SPITFIRE"), std::string::npos) << "the line is down before the exit message";
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  auto lines = log_lines(callers_log());
  ASSERT_EQ(lines.size(), 2u) << "no exit reason after a goodbye: " << read_file(callers_log());
  EXPECT_TRUE(std::regex_match(lines[1], kClosed));
}

TEST_F(SessionTest, GoodbyeAbortedByAnotherKey) {
  auto s = start_at_prompt(scaled(10));
  ASSERT_TRUE(s->send("G\r"));
  ASSERT_TRUE(s->read_until("10 seconds..", kWaitMs));
  // No Enter follows: the countdown acts on a single key, and one other than Esc takes the caller
  // back to the prompt.
  ASSERT_TRUE(s->send("x"));
  ASSERT_TRUE(s->read_until("aborted.\r\n", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  quit_door(*s);
}

TEST_F(SessionTest, HangUpDuringTheGoodbyeIsACarrierLoss) {
  // At twice the speed the ten-second countdown lasts about five real seconds, which leaves time
  // to drop the line while it is still running.
  auto s = start_at_prompt(scaled(2));
  ASSERT_TRUE(s->send("G\r"));
  ASSERT_TRUE(s->read_until("10 seconds..", kWaitMs));
  s->close_line();
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  auto lines = log_lines(callers_log());
  // A finished goodbye logs two lines; here the carrier-loss entry stands between Opened and
  // Closed, the same entry DroppedConnectionIsLoggedBeforeClosing expects.
  ASSERT_EQ(lines.size(), 3u) << "no farewell was shown: " << read_file(callers_log());
  EXPECT_EQ(lines[1], "    TEXT42");
  EXPECT_TRUE(std::regex_match(lines[2], kClosed));
}

TEST_F(SessionTest, NoByeMakesGoodbyeAQuit) {
  const struct {
    const char* config;
    // Y turns G into a plain quit with the usual shutdown text, while the word yes leaves the
    // countdown in place, so the value is not judged by its first letter.
    bool countdown;
  } cases[] = {{"NOBYE=Y\r\n", false}, {"NOBYE=yes\r\n", true}};
  for (const auto& c : cases) {
    home_.write_config(c.config);
    auto s = start_at_prompt(scaled(20));
    ASSERT_TRUE(s->send("G\r"));
    if (c.countdown) {
      ASSERT_TRUE(s->read_until("Hit <Esc> to Logoff now", kWaitMs)) << c.config;
      ASSERT_TRUE(s->send("\x1b"));
      ASSERT_TRUE(s->read_to_eof(kWaitMs));
    } else {
      ASSERT_TRUE(s->read_to_eof(kWaitMs));
      EXPECT_EQ(s->unmatched_output(), "G\r\n" + kShutDown) << c.config;
    }
    EXPECT_EQ(s->wait_exit(kWaitMs), 0) << c.config;
  }
}

TEST_F(SessionTest, CallerCheckFailureSkipsTheMenu) {
  const struct {
    std::string drop_name;
    std::string sfusers_name;
  } cases[] = {
      {"JOHN CALLER", "JANE OTHER"},
      {"JOHN CALLER", "JOHN CALLERS"},  // the whole name is compared
  };
  for (const auto& c : cases) {
    // Both cases use the same home, and the counts below, one record and four log lines, hold just
    // for a run that starts without these files.
    fs::remove(callers_log());
    fs::remove(home_.home() + "USERS.PEL");
    BoardSpec board;
    board.users = {"SYSOP", c.sfusers_name};
    home_.write_board(board);
    DoorSys door;
    door.name = c.drop_name;
    home_.write_door_sys(door);
    // start_at_prompt would record a failure here, since this caller must not get as far as the
    // prompt.
    auto s = start_door(home_);
    ASSERT_TRUE(s->read_to_eof(kWaitMs));
    const std::string& out = s->output();
    EXPECT_NE(out.find("\r\nDOOR.SYS name = " + c.drop_name + "\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SFUSERS name = " + c.sfusers_name + "\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TEXT32\r\n"), std::string::npos);
    EXPECT_NE(out.find("TEXT39\r\n"), std::string::npos);
    EXPECT_EQ(out.find(kPrompt), std::string::npos);
    EXPECT_EQ(out.find("MENU"), std::string::npos);
    EXPECT_EQ(s->wait_exit(kWaitMs), 0);
    EXPECT_EQ(home_.user_records().size(), 1u) << "settings are still loaded and saved";
    auto lines = log_lines(callers_log());
    // The four lines are Opened, the two messages the caller also saw, and Closed.
    ASSERT_EQ(lines.size(), 4u) << read_file(callers_log());
    EXPECT_EQ(lines[1], "    TEXT32");
    EXPECT_EQ(lines[2], "    TEXT39");
    EXPECT_TRUE(std::regex_match(lines[3], kClosed));
  }
}

TEST_F(SessionTest, OtherDropFileKindIsRefused) {
  write_file(home_.gen_dir() + "DORINFO1.DEF",
             "MY BBS\r\nSY\r\nSOP\r\nCOM1\r\n19200\r\n0\r\nJOHN\r\nCALLER\r\nSPRINGFIELD\r\n0\r\n20\r\n60\r\n");
  // Unlike EXITINFO.BBS, which ends the run with status 1 and a message on standard error, this
  // kind is read far enough to reach the caller's line. The refusal therefore goes to the caller
  // and the log, and the exit status is 0.
  auto s = start_door(home_, with_args({home_.gen_dir() + "DORINFO1.DEF"}));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->output().find(kPrompt), std::string::npos) << s->output();
  // The caller on the drop file's COM1 is told why.
  EXPECT_NE(s->output().find("TEXT35\r\n"), std::string::npos) << s->output();
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  // No gen_dir in that drop file: the caller log is CALLERS.TMP in the current directory.
  auto lines = log_lines(home_.home() + "CALLERS.TMP");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "    TEXT35");
  EXPECT_TRUE(std::regex_match(lines[1], kClosed)) << "no Opened line on this path";
  EXPECT_FALSE(file_exists(home_.home() + "USERS.PEL"));
}

TEST_F(SessionTest, MissingConfigurationIsFatal) {
  // with_args takes the extra environment itself, so the clock scale is passed by its variable
  // here where other tests use scaled(). The file is asked for in lower case and reported in
  // capitals.
  auto s = start_door(home_, with_args({home_.door_sys_path(), "missing.cnf"}, {{"PELORIN_CLOCK_SCALE", "10"}}));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_NE(s->output().find("TEXT28\r\nFatal Error [2] - Pelorin Shut Down...\r\n"), std::string::npos) << s->output();
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  auto lines = log_lines(callers_log());
  // The two lines are the message and Closed: the configuration is needed before the door gets to
  // its Opened line.
  ASSERT_EQ(lines.size(), 2u) << "a fatal error closes the log: " << read_file(callers_log());
  EXPECT_EQ(lines[0], "    TEXT28");
  EXPECT_TRUE(std::regex_match(lines[1], kClosed)) << lines[1];
  // Once the sysop's screen is gone the message stays on standard error.
  EXPECT_NE(s->stderr_output().find("TEXT28\nFatal Error [2] - Pelorin Shut Down...\nMISSING.CNF (" + home_.home() +
                                    "MISSING.CNF): No such file or directory\n"),
            std::string::npos)
      << s->stderr_output();
}

// Without its text table the door has only its own words to report with.
TEST_F(SessionTest, MissingTextTableIsFatal) {
  fs::remove(home_.home() + "PELTEXT.DAT");
  auto s = start_door(home_, scaled(10));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_NE(s->output().find("* Unable to load PELTEXT.DAT.\r\nFatal Error [2] - Pelorin Shut Down...\r\n"),
            std::string::npos)
      << s->output();
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  auto lines = log_lines(callers_log());
  ASSERT_EQ(lines.size(), 2u) << read_file(callers_log());
  // The entry is the door's built-in sentence where other failures log a table text. As with a
  // missing configuration, no Opened line comes before it.
  EXPECT_EQ(lines[0], "    * Unable to load PELTEXT.DAT.");
  EXPECT_TRUE(std::regex_match(lines[1], kClosed)) << lines[1];
  EXPECT_NE(s->stderr_output().find("* Unable to load PELTEXT.DAT.\nFatal Error [2] - Pelorin Shut Down...\nPELTEXT.DAT (" +
                                    home_.home() + "PELTEXT.DAT): No such file or directory\n"),
            std::string::npos)
      << s->stderr_output();
}

TEST_F(SessionTest, WorkDirectoryThatCannotBeHadIsFatal) {
  home_.write_config("WORKDIR=Q:\\PELWORK\\\r\n");  // drive Q has no mapping
  auto s = start_door(home_, scaled(10));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_NE(s->output().find("TEXT37\r\nFatal Error [2] - Pelorin Shut Down...\r\n"), std::string::npos) << s->output();
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  auto lines = log_lines(callers_log());
  // By the time the work directory is made the Opened line has been written, so this failure
  // leaves three lines where a missing configuration or text table leaves two.
  ASSERT_EQ(lines.size(), 3u) << read_file(callers_log());
  EXPECT_EQ(lines[1], "    TEXT37");
  EXPECT_TRUE(std::regex_match(lines[2], kClosed)) << lines[2];
  // The directory is reported as the configuration spells it, backslashes included, since drive Q
  // gives no host path to show.
  EXPECT_NE(s->stderr_output().find(
                "TEXT37\nFatal Error [2] - Pelorin Shut Down...\nQ:\\PELWORK\\: No such file or directory\n"),
            std::string::npos)
      << s->stderr_output();
}

TEST_F(SessionTest, UnreadableBoardFileIsFatal) {
  const struct {
    const char* what;
    std::string file;  // in main_dir
    const char* entry;
    const char* reason;  // on standard error after the file's name; none: the file is not named
  } cases[] = {
      {"short SFSYSTEM.DAT", "SFSYSTEM.DAT", "TEXT0", nullptr},
      {"no SFUSERS.DAT", "SFUSERS.DAT", "TEXT3", ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    // A home for each case, separate from the fixture's, keeps the file damaged in one case from
    // spoiling the next.
    DoorHome home;
    install_default_home(home);
    if (c.file == "SFSYSTEM.DAT") {
      write_file(home.main_dir() + c.file, std::string(16, '\0'));
    } else {
      fs::remove(home.main_dir() + c.file);
    }
    auto s = start_door(home, scaled(10));
    ASSERT_TRUE(s->read_to_eof(kWaitMs)) << c.what;
    EXPECT_NE(s->output().find(std::string(c.entry) + "\r\n"), std::string::npos) << c.what << s->output();
    EXPECT_NE(s->output().find("Pelorin Shut Down...\r\n"), std::string::npos) << c.what << s->output();
    EXPECT_EQ(s->wait_exit(kWaitMs), 0) << c.what;
    auto lines = log_lines(home.gen_dir() + "CALLERS.TMP");
    ASSERT_EQ(lines.size(), 3u) << c.what << ": " << read_file(home.gen_dir() + "CALLERS.TMP");
    EXPECT_TRUE(std::regex_match(lines[0], kOpened)) << c.what << lines[0];
    EXPECT_EQ(lines[1], std::string("    ") + c.entry) << c.what;
    EXPECT_TRUE(std::regex_match(lines[2], kClosed)) << c.what << lines[2];
    // Standard error names the file that failed with the system's reason;
    // a file too short has no reason to go with it.
    const std::string err = s->stderr_output();
    // The pattern stops at the bracket, so the error number is left open; the other fatal tests
    // expect 2.
    EXPECT_NE(err.find(std::string(c.entry) + "\nFatal Error ["), std::string::npos) << c.what << err;
    if (c.reason != nullptr) {
      EXPECT_NE(err.find("Shut Down...\n" + home.main_dir() + c.file + c.reason), std::string::npos) << c.what << err;
    } else {
      EXPECT_EQ(err.find(c.file), std::string::npos) << c.what << err;
    }
  }
}

// The load only returns what went wrong; the start-up reports it to the
// caller and the log in the order it was met: the short-name list first.
TEST_F(SessionTest, UnopenableShortNameListIsReportedBeforeTheFatalUserFile) {
  DoorHome home;
  install_default_home(home);
  fs::remove(home.main_dir() + "SFUSERS.DAT");
  // A socket exists but opens for nobody, root included.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // A failed setup step ends the test here, because without the socket in place the list could be
  // missing or readable and the door would have nothing to report.
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string list = home.home() + "CONFLIST.PEL";
  // The comparison is strict because strcpy also writes the closing zero byte, and sun_path has a
  // small fixed size. A long temporary path stops the test here instead of overrunning the field.
  ASSERT_LT(list.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, list.c_str());
  // bind is what creates the entry in the file system. No listen is needed, as the door is meant
  // to fail on opening it as a file, not to connect to it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto s = start_door(home, scaled(10));
  ASSERT_TRUE(s->read_to_eof(kWaitMs));
  ::close(sock);
  const size_t first = s->output().find("TEXT1\r\n");
  ASSERT_NE(first, std::string::npos) << s->output();
  // The search starts at the TEXT1 message, so TEXT3 must come after it; finding both in the other
  // order would fail.
  EXPECT_NE(s->output().find("TEXT3\r\n", first), std::string::npos) << s->output();
  EXPECT_EQ(s->wait_exit(kWaitMs), 0);
  auto lines = log_lines(home.gen_dir() + "CALLERS.TMP");
  ASSERT_EQ(lines.size(), 4u) << read_file(home.gen_dir() + "CALLERS.TMP");
  EXPECT_EQ(lines[1], "    TEXT1");
  EXPECT_EQ(lines[2], "    TEXT3");
}

TEST_F(SessionTest, NamedConfigurationIsFoundWhateverItsCase) {
  home_.write_home("node2.cnf", "BBSID=NODE2\r\nLOG=" + home_.root() + "node2.log\r\n");
  auto s = start_at_prompt(with_args({home_.door_sys_path(), "node2.cnf"}));
  quit_door(*s);
  // Three lines in the log named by node2.cnf prove that this file was read, since the path
  // appears nowhere else.
  EXPECT_EQ(log_lines(home_.root() + "node2.log").size(), 3u);
}

TEST_F(SessionTest, WorkDirectories) {
  const struct {
    std::string config;
    std::string work_dir;  // relative to the root
    // The temporary directory the door makes for itself must be gone after the session, while one
    // named by WORKDIR stays. The second PELWORK case therefore runs with the directory already
    // there, and also shows that the closing backslash may be left out.
    bool kept;
  } cases[] = {
      {"", "home/TMP1.$$$", false},
      {"WORKDIR=C:\\PELWORK\\\r\n", "PELWORK", true},
      {"WORKDIR=C:\\PELWORK\r\n", "PELWORK", true},
      // Longer than a DOS path could be: host paths have room for it.
      {"WORKDIR=C:\\PELORIN-WORK-DIRECTORY-LONGER-THAN-A-DOS-PATH\\\r\n",
       "PELORIN-WORK-DIRECTORY-LONGER-THAN-A-DOS-PATH", true},
  };
  for (const auto& c : cases) {
    home_.write_config(c.config);
    auto s = start_at_prompt();
    EXPECT_TRUE(fs::is_directory(home_.root() + c.work_dir)) << c.config;
    quit_door(*s);
    EXPECT_EQ(fs::is_directory(home_.root() + c.work_dir), c.kept) << c.config;
  }
}

TEST_F(SessionTest, HomeDirectoryLongerThanADosPath) {
  const std::string deep = home_.home() + "a-door-home-directory-deeper-than-any-dos-path/";
  fs::create_directories(deep);
  // The new directory lies inside the one being listed; the regular-file test skips it and copies
  // just the installed files.
  for (const auto& entry : fs::directory_iterator(home_.home()))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), deep + entry.path().filename().string());
  host::testing::ChildOptions o = home_.door_options({home_.door_sys_path()});
  o.working_dir = deep;
  host::testing::ChildSession s;
  ASSERT_TRUE(s.start(o)) << s.error();
  ASSERT_TRUE(s.read_until(kPrompt, kWaitMs)) << s.output() << s.stderr_output();
  EXPECT_TRUE(fs::is_directory(deep + "TMP1.$$$"));
  quit_door(s);
  EXPECT_FALSE(fs::exists(deep + "TMP1.$$$"));
  EXPECT_EQ(read_file(deep + "USERS.PEL").substr(0, 12), std::string("JOHN CALLER\0", 12));
  // The caller's record must be written in the directory the door runs in, not in the fixture's
  // home from which the files were copied.
  EXPECT_FALSE(file_exists(home_.home() + "USERS.PEL"));
}

TEST_F(SessionTest, TemporaryDirectorySkipsTakenNames) {
  // A plain file takes the name as surely as a directory would. The door must move on to TMP2.$$$
  // and, on leaving, remove its own directory and leave this file as it was.
  write_file(home_.home() + "TMP1.$$$", "a file of that name");
  auto s = start_at_prompt();
  EXPECT_TRUE(fs::is_directory(home_.home() + "TMP2.$$$"));
  quit_door(*s);
  EXPECT_FALSE(fs::exists(home_.home() + "TMP2.$$$"));
  EXPECT_EQ(read_file(home_.home() + "TMP1.$$$"), "a file of that name");
}

TEST_F(SessionTest, NewsAfterAKeyOrTheWait) {
  home_.write_home("PELNEWS", "NEWS OF THE DAY\r\n");
  std::string erase;
  // The notice is 31 characters long, two spaces and 29 of text, and each is wiped by one
  // backspace, space, backspace.
  for (int i = 0; i < 31; ++i) erase += "\b \b";
  // The first pass ends the notice with a key; the second sends nothing and lets the wait run out.
  // Both must erase the notice and show the same news.
  for (bool press : {true, false}) {
    auto s = start_door(home_, scaled(20));
    ASSERT_TRUE(s->read_until("  Press any key to display News", kWaitMs)) << s->output();
    if (press) {
      ASSERT_TRUE(s->send(" "));
    }
    ASSERT_TRUE(s->read_until(" Press (Enter) to continue: ", kWaitMs)) << s->output();
    // The search respects case, so it finds the end of the notice and not the NEWS in the file's
    // text. Adding 4 steps over the word, and the comparison then covers everything sent after it.
    EXPECT_EQ(s->output().substr(s->output().find("News") + 4),
              erase + "\r\nNEWS OF THE DAY\r\n Press (Enter) to continue: ");
    ASSERT_TRUE(s->send("\r"));
    ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
    quit_door(*s);
  }
}

TEST_F(SessionTest, NetworkMemberGetsNetlistAccessAndNoNews) {
  home_.write_home("PELNEWS", "NEWS OF THE DAY\r\n");
  std::string record = user_record("JOHN CALLER");
  // Bit 0 of these bytes is also set in a new caller's record and is kept. The values here fit a
  // layout of seven networks to a byte from bit 1: bit 3 of the first byte gives 0 * 7 + 3 = 3,
  // bit 2 of the third gives 2 * 7 + 2 = 16.
  record[106] = 1 | (1 << 3);  // network 3
  record[108] = 1 | (1 << 2);  // network 16
  home_.write_home("USERS.PEL", record);
  // Numbers past the table and garbage lines are passed over.
  home_.write_home("NETLIST.3", "1\r\n300\r\n99999999999999999999\r\n-5\r\n\r\n255\r\n");
  auto s = start_at_prompt();
  const std::string& out = s->output();
  EXPECT_EQ(out.find("News"), std::string::npos);
  EXPECT_EQ(out.find("MENU"), std::string::npos) << "no menu before the first prompt";
  EXPECT_NE(out.find("Network Access: 3 16 \r\n\r\n\r\n("), std::string::npos) << out;
  // An empty answer shows the menu once even in expert mode, which proves it was held back at the
  // start and not missing.
  ASSERT_TRUE(s->send("\r"));
  ASSERT_TRUE(s->read_until(std::string(kMenuBbs), kWaitMs));
  ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
  quit_door(*s);
  EXPECT_EQ(home_.user_records()[0][120], 2) << "expert mode was forced on";
}

TEST_F(SessionTest, DroppedConnectionIsLoggedBeforeClosing) {
  // On a pty the hang-up also comes as SIGHUP from the terminal's session.
  for (bool pty : {false, true}) {
    // Without this the second pass would find the first one's log lines and record, and the counts
    // below would not show what this run wrote.
    fs::remove(callers_log());
    fs::remove(home_.home() + "USERS.PEL");
    StartOptions o;
    o.pty = pty;
    auto s = start_at_prompt(o);
    s->close_line();
    EXPECT_EQ(s->wait_exit(kWaitMs), 0) << "pty " << pty << s->stderr_output();
    auto lines = log_lines(callers_log());
    ASSERT_EQ(lines.size(), 3u) << "pty " << pty << read_file(callers_log());
    EXPECT_EQ(lines[1], "    TEXT42");
    EXPECT_TRUE(std::regex_match(lines[2], kClosed));
    EXPECT_EQ(home_.user_records().size(), 1u);
    EXPECT_FALSE(fs::exists(home_.home() + "TMP1.$$$")) << "pty " << pty;
  }
}

TEST_F(SessionTest, LocalSessionOnATerminal) {
  DoorSys door;
  door.com = "COM0:";
  home_.write_door_sys(door);
  host::testing::ChildOptions o = home_.door_options({home_.door_sys_path()});
  // The variable is taken out so that the door uses the terminal itself for the sysop's screen,
  // and TERM is added because drawing on it depends on the terminal type.
  std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_CONSOLE"; });
  o.env.push_back({"TERM", "xterm"});
  o.line = host::testing::ChildOptions::LineKind::kPty;
  host::testing::ChildSession s;
  ASSERT_TRUE(s.start(o)) << s.error();
  // The sysop terminal is drawn with cursor moves between the cells; look
  // at the text only.
  bool prompt = false;
  // read_until looks for unbroken text, which cursor moves may split here, so the output is
  // stripped and searched after each read. Fifty reads of 200 ms give the prompt about ten seconds
  // to appear.
  for (int i = 0; i < 50 && !prompt; ++i) {
    s.read_for(200);
    prompt = strip_ansi(s.output()).find("Command?") != std::string::npos;
  }
  ASSERT_TRUE(prompt) << s.output();
  EXPECT_NE(strip_ansi(s.output()).find("MENU (plain)"), std::string::npos);
  ASSERT_TRUE(s.send("Q\r"));
  EXPECT_EQ(s.wait_exit(kWaitMs), 0) << s.stderr_output();
  EXPECT_EQ(home_.user_records().size(), 1u);
}

}  // namespace
}  // namespace tests
