#include "dialogs/user_config_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialogs/dialog_test_fixture.h"
#include "services/user_record.h"

namespace dialogs {
namespace {

const std::string kPrompt = "Select Item to Change, <Enter> to see Menu, or <Q> to Quit Config: ";
const std::string kHeading = " User Configuration for JOHN CALLER\r\n";

class UserConfigMenu : public testing::DialogTest {
 protected:
  // Runs the menu on the keys typed with the caller's settings given
  // (settings_ when none) and returns what the caller saw.
  std::string run(const std::string& keys, records::UserSettings& settings) {
    type(keys);
    user_config_menu(doorio::door_records().session, config_, run_, settings, protocol_);
    return seen();
  }
  std::string run(const std::string& keys) { return run(keys, settings_); }
};

TEST_F(UserConfigMenu, ShowsEveryItemWithItsValue) {
  home_.write("PELXFER.DAT", "(Z) Zmodem\r\nsz %F%\r\nrz\r\n");
  configure("PACK2=ARJ\n");
  // The protocol's name as start-up looked it up for these settings.
  records::UserSettings& u = settings_;
  u.protocol_key = 'Z';
  transfer::load_protocol_name(run_, u, protocol_);
  u.pack_format = '2';
  u.option_a = 0;         // no welcome screen
  u.option_c = 0x80 | 1;  // own messages, no .NDX files
  u.option_d = 1 | 4;     // user information, extended packets
  u.bulletin_scan = 2;
  u.bulletin_x = 7;
  u.files_scan = 12;
  u.max_per_packet = 500;
  u.max_per_conference = 0;
  open_door();
  const std::string expected = std::string(
                                   "\f\r\nPelorin v1.14\xE1"
                                   "3") +
                               kHeading + std::string(50, '\xC4') +
                               "\r\n"
                               "<1> Transfer Protocol            Zmodem\r\n"
                               "<2> Compression Format           ARJ\r\n"
                               "<3> Include Welcome Screen       No\r\n"
                               "<4> Include Goodbye Screen       Yes\r\n"
                               "<5> Include Messages From You    Yes\r\n"
                               "<6> Include New Bulletins        Less than # 7\r\n"
                               "<7> Include New Files            Only Area #12\r\n"
                               "<8> Maximum Number of Messages   500\r\n"
                               "<9> Maximum Msgs Per Conference  Unlimited\r\n"
                               "<A> Include .NDX files           No\r\n"
                               "<B> Include User Information     Yes\r\n"
                               "<E> Extended (QWKE) Packets      Yes\r\n"
                               "<U> UTF-8 Terminal               No\r\n"
                               "<?> Display Help Screen\r\n\r\n" +
                               kPrompt + "q\r\n\r\n";
  EXPECT_EQ(run("q\r", u), expected);
}

// The yes/no items: Enter alone switches the setting over, a word is yes
// exactly when it begins with Y, and a word typed ahead answers at once.
TEST_F(UserConfigMenu, YesNoItems) {
  struct Case {
    const char* keys;
    std::function<bool(const records::UserSettings&)> value;
    bool before;
    bool after;
  };
  const Case cases[] = {
      {"3\r\rQ\r", records::include_welcome, true, false},
      {"3\rY\rQ\r", records::include_welcome, true, true},
      {"3\rN\rQ\r", records::include_welcome, true, false},
      {"3\rX\rQ\r", records::include_welcome, true, false},
      {"3\r\rQ\r", records::include_welcome, false, true},
      {"4\r\rQ\r", records::include_goodbye, true, false},
      {"5 no\rQ\r", records::include_own, true, false},
      {"A\r\rQ\r", [](const records::UserSettings& u) { return !records::no_index(u); }, true, false},
      {"A\ryes\rQ\r", [](const records::UserSettings& u) { return !records::no_index(u); }, false, true},
      {"B;Y\rQ\r", records::include_user_info, false, true},
      {"E\r\rQ\r", records::qwke, false, true},
      {"E\r\rQ\r", records::qwke, true, false},
      {"E\rN\rQ\r", records::qwke, true, false},
      {"E Y\rQ\r", records::qwke, false, true},
  };
  open_door();
  for (const Case& c : cases) {
    records::UserSettings& u = settings_;
    u = records::UserSettings{};
    u.option_a = u.option_b = c.before ? 1 : 0;
    u.option_d = c.before ? (1 | 4) : 0;
    u.option_c = c.before ? 0x01 : 0x80;
    const std::string out = run(c.keys);
    EXPECT_EQ(c.value(u), c.after) << c.keys;
    const bool typed_ahead = std::string(c.keys).find('\r') > 1;
    EXPECT_EQ(out.find("(Enter=") == std::string::npos, typed_ahead) << c.keys;
  }
  settings_.option_a = 1;
  EXPECT_NE(run("3\r\rQ\r").find("Include Welcome Screen (Enter=no) "), std::string::npos);
  // Item E changes its own bit only: user information and expert mode stay.
  settings_.option_d = 1 | 2;
  EXPECT_NE(run("E\r\rQ\r").find("Extended (QWKE) Packets (Enter=yes) "), std::string::npos);
  EXPECT_EQ(settings_.option_d, 1 | 2 | 4);
}

// Item U: until the caller chooses, the terminal type decides what is shown
// and Enter switches away from it; the answer is the caller's from then on
// and the text after it already goes out in the character set chosen.
TEST_F(UserConfigMenu, Utf8TerminalItem) {
  struct Case {
    const char* terminal_type;
    uint8_t option_d;  // before
    const char* keys;
    const char* shown;  // the menu's value before the answer
    uint8_t after;
  };
  const Case cases[] = {
      {"XTERM", 0, "U\r\rQ\r", "Yes", 0x10},    {"ANSI", 0, "U\r\rQ\r", "No", 0x18},
      {"", 0, "U\rY\rQ\r", "No", 0x18},         {"xterm-256color", 0x10, "U\r\rQ\r", "No", 0x18},
      {"ANSI", 0x18, "U\rN\rQ\r", "Yes", 0x10}, {"ANSI", 1 | 2 | 4, "U Y\rQ\r", "No", 1 | 2 | 4 | 0x18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal_type + std::string(" ") + c.keys);
    line_.set_terminal_type(c.terminal_type);
    records::UserSettings& u = settings_;
    u = records::UserSettings{};
    u.option_d = c.option_d;
    open_door();
    services::apply_caller_charset(u);
    const std::string out = run(std::string("\r") + c.keys);
    EXPECT_NE(out.find(std::string("<U> UTF-8 Terminal               ") + c.shown + "\r\n"), std::string::npos) << out;
    EXPECT_EQ(u.option_d, c.after);
    // The menu shown again after the answer: its rule in the set chosen.
    const std::string rule = (c.after & 8) ? "\xE2\x94\x80" : "\xC4";
    const std::string again = run("\rQ\r");
    EXPECT_NE(again.find(rule + rule), std::string::npos) << again;
    doorio::door_close();
  }
}

// Items 6 to 9: numbers out of range or not numbers change nothing. Their
// numbers are keys read up to a length (a word typed ahead is not taken, a
// key beyond the length rings the bell and is dropped); the yes/no question
// before them takes a word typed ahead.
TEST_F(UserConfigMenu, ScansAndLimits) {
  struct Case {
    const char* keys;
    uint16_t max_per_packet, max_per_conference;
    uint8_t bulletin_scan, bulletin_x, files_scan;
    const char* shown;  // in the menu shown afterwards
  };
  const Case cases[] = {
      {"8\r20000\r\rQ\r", 77, 200, 0, 9, 0, "Maximum Number of Messages   77\r\n"},
      {"8\r-5\rQ\r", 77, 200, 0, 9, 0, nullptr},
      {"8\rABC\rQ\r", 77, 200, 0, 9, 0, nullptr},
      {"8\r\r\rQ\r", 0, 200, 0, 9, 0, "Maximum Number of Messages   Unlimited\r\n"},
      {"8\r19999\rQ\r", 19999, 200, 0, 9, 0, nullptr},
      {"8\r000123\r\rQ\r", 12, 200, 0, 9, 0, "(0=Unlimited) 00012\a\r\n"},
      {"8 5\r6\rQ\r", 6, 200, 0, 9, 0, "Maximum Number of Messages ? (0=Unlimited) 6\r\n"},
      {"9\r 42 \rQ\r", 77, 42, 0, 9, 0, nullptr},
      {"9\r150\r\rQ\r", 77, 150, 0, 9, 0, "Maximum Msgs Per Conference  150\r\n"},
      {"7\rY\r300\r\rQ\r", 77, 200, 0, 9, 255, "Include New Files            Yes\r\n"},
      {"7\rY\r12\r\rQ\r", 77, 200, 0, 9, 12, "Include New Files            Only Area #12\r\n"},
      {"7 Y\r0\rQ\r", 77, 200, 0, 9, 255, nullptr},
      {"7 Y\r00123\rQ\r", 77, 200, 0, 9, 12, "(0=all)? 0012\a\r\n"},
      {"7 Y 12\r\rQ\r", 77, 200, 0, 9, 255, nullptr},
      {"7\rN\rQ\r", 77, 200, 0, 9, 0, nullptr},
      {"6\rY\r2\r40\r\rQ\r", 77, 200, 3, 40, 0, "Include New Bulletins        More than # 40\r\n"},
      {"6 Y\r1\r5\rQ\r", 77, 200, 2, 5, 0, nullptr},
      {"6 Y\r0\rQ\r", 77, 200, 1, 9, 0, nullptr},
      {"6 Y\r1\r300\rQ\r", 77, 200, 2, 9, 0, nullptr},
      {"6 Y\r7\rQ\r", 77, 200, 1, 9, 0, nullptr},
      {"6 Y\r00012\r00040\rQ\r", 77, 200, 2, 4, 0, "0001\a  Enter 'x': 0004\a\r\n"},
      {"6 Y\r\rQ\r", 77, 200, 1, 9, 0, nullptr},
  };
  open_door();
  for (const Case& c : cases) {
    records::UserSettings& u = settings_;
    u = records::UserSettings{};
    u.max_per_packet = 77;
    u.bulletin_x = 9;
    const std::string out = run(c.keys);
    EXPECT_EQ(u.max_per_packet, c.max_per_packet) << c.keys;
    EXPECT_EQ(u.max_per_conference, c.max_per_conference) << c.keys;
    EXPECT_EQ(u.bulletin_scan, c.bulletin_scan) << c.keys;
    EXPECT_EQ(u.bulletin_x, c.bulletin_x) << c.keys;
    EXPECT_EQ(u.files_scan, c.files_scan) << c.keys;
    if (c.shown) {
      EXPECT_NE(out.find(c.shown), std::string::npos) << c.keys << "\n" << out;
    }
  }
  settings_ = records::UserSettings{};
  EXPECT_NE(run("8\r\rQ\r").find("Maximum Number of Messages ? (0=Unlimited) "), std::string::npos);
  EXPECT_NE(
      run("6\rY\r1\r\rQ\r")
          .find("Scan for New Bulletins (Enter=yes) Y\r\n0=All, 1=Less than 'x', 2=More than 'x'? 1  Enter 'x': "),
      std::string::npos);
  EXPECT_NE(run("7\rY\r\rQ\r").find("Scan for New Files (Enter=yes) Y\r\nWhich File Area # (0=all)? "),
            std::string::npos);
}

// Item 2 lists the configured archivers; the number picks one of them,
// also when PACK1-PACK3 have a gap. Item 1 is the protocol menu.
TEST_F(UserConfigMenu, FormatAndProtocol) {
  open_door();
  records::UserSettings& u = settings_;
  EXPECT_NE(run("2\r2\rQ\r").find("<1> ZIP\r\nSelect a Compression Format: 2"), std::string::npos);
  EXPECT_EQ(u.pack_format, '1');
  u.pack_format = '3';
  run("2\r1\rQ\r");
  EXPECT_EQ(u.pack_format, '1');

  configure("PACK3=ARJ\n");
  EXPECT_NE(run("2\r2\rQ\r").find("<1> ZIP\r\n<2> ARJ\r\nSelect a Compression Format: "), std::string::npos);
  EXPECT_EQ(u.pack_format, '3');
  run("2\r3\rQ\r");
  EXPECT_EQ(u.pack_format, '3');
  // One key only: a second rings the bell; a word typed ahead is not taken.
  EXPECT_NE(run("2\r21\rQ\r").find("Select a Compression Format: 2\a\r\n"), std::string::npos);
  EXPECT_EQ(u.pack_format, '3');
  run("2 1\r\rQ\r");
  EXPECT_EQ(u.pack_format, '3');

  home_.write("PELXFER.DAT", "(Z) Zmodem\r\nsz %F%\r\nrz\r\n");
  // The protocol menu of transfer/ reads the list in the menu's HomeDir
  // and sets the menu's settings and protocol.
  records::UserSettings own;
  const std::string out = run("1\rz\r\rQ\r", own);
  EXPECT_EQ(own.protocol_key, 'Z');
  EXPECT_STREQ(protocol_.download_command, "sz %F%");
  EXPECT_NE(out.find("<1> Transfer Protocol            Zmodem\r\n"), std::string::npos);
}

// Q leaves; any other letter and Enter show the menu again; an item does
// not; ? shows the help file.
TEST_F(UserConfigMenu, PromptAnswers) {
  home_.write("PELHELP.USR", "CONFIG HELP\r\n");
  open_door();
  EXPECT_EQ(count_of(run("X\r\r3 Y\rQ\r"), kHeading), 3u);
  // The display takes one key per byte it sends (the abort check), so the
  // 13 bytes of the help file swallow 13 typed keys.
  std::string out = run("?\r" + std::string(13, 'x') + "\r3 Y\rq\r");
  EXPECT_EQ(count_of(out, kHeading), 2u);
  EXPECT_NE(out.find("CONFIG HELP\r\n Press (Enter) to continue: "), std::string::npos);
  EXPECT_EQ(count_of(out, kPrompt), 3u);

  // A caller who hangs up ends the menu.
  type("3\r");
  line_.drop_carrier();
  clock_.advance(5000);
  user_config_menu(doorio::door_records().session, config_, run_, settings_, protocol_);
  EXPECT_TRUE(doorio::door_records().session.ending);
}

}  // namespace
}  // namespace dialogs
