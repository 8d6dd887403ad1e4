// The caller's dialogs end to end: a new caller picks a protocol with C and
// a conference with S; both are in USERS.PEL after the run and the pointer
// set in S is in the conference's .LMR file at once.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/message_base.h"

namespace tests {
namespace {

TEST(DialogsSession, NewCallerPicksProtocolAndConference) {
  DoorHome home;
  install_default_home(home);
  const std::string msgs = home.root() + "bbs/MSGS/";
  write_message_base(msgs, 1, {Message{}, Message{}, Message{}});
  ASSERT_FALSE(file_exists(home.home() + "USERS.PEL"));

  auto s = start_door(home);
  ASSERT_TRUE(s->read_until(command_prompt_text(), kWaitMs)) << s->output() << s->stderr_output();

  const std::string config_prompt = "Select Item to Change, <Enter> to see Menu, or <Q> to Quit Config: ";
  ASSERT_TRUE(s->send("C\r"));
  ASSERT_TRUE(s->read_until("<1> Transfer Protocol            None\r\n", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until(config_prompt, kWaitMs));
  ASSERT_TRUE(s->send("1\r"));
  ASSERT_TRUE(s->read_until(" (Z) Zmodem\r\nSelect a Protocol: ", kWaitMs)) << s->output();
  ASSERT_TRUE(s->send("z\r"));
  ASSERT_TRUE(s->read_until(config_prompt, kWaitMs));
  ASSERT_TRUE(s->send("\r"));
  ASSERT_TRUE(s->read_until("<1> Transfer Protocol            Zmodem\r\n", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until(config_prompt, kWaitMs));
  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_until(command_prompt_text(), kWaitMs));

  // Conference 1 for messages to the caller and to All, its pointer on the
  // newest message, typed ahead at one prompt; Sysop Talk is out of reach.
  ASSERT_TRUE(s->send("S\r"));
  ASSERT_TRUE(s->read_until("  1  ^ General", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until("  2    (n/a)", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until("Pelorin Select Confs Command? ", kWaitMs));
  ASSERT_TRUE(s->send("1 y l\r"));
  ASSERT_TRUE(s->read_until("Conference # 1: General \r\n\r\nConf #1 Pointer set to 3\r\n", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until("Pelorin Select Confs Command? ", kWaitMs));
  ASSERT_TRUE(s->send("D\r"));  // a caller without colour sees the new marker on the redrawn page
  ASSERT_TRUE(s->read_until("  1 %^ General", kWaitMs)) << s->output();
  ASSERT_TRUE(s->read_until("Pelorin Select Confs Command? ", kWaitMs));
  EXPECT_EQ(read_last_read(msgs, 1, 1), 3);
  ASSERT_TRUE(s->send("Q\r"));
  ASSERT_TRUE(s->read_until(command_prompt_text(), kWaitMs));
  ASSERT_TRUE(s->send("Q\r"));
  EXPECT_TRUE(s->read_to_eof(kWaitMs));
  EXPECT_EQ(s->wait_exit(kWaitMs), 0) << s->stderr_output();

  const auto records = home.user_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].substr(0, 11), "JOHN CALLER");
  EXPECT_EQ(records[0][104], 'Z');                     // protocol_key
  EXPECT_EQ(static_cast<uint8_t>(records[0][40]), 3);  // scan_mode: conference 1 mode 3, 2-4 none
}

// The numbers of the configuration menu are keys read up to a length: a
// key beyond it rings the caller's bell and is dropped, and a word typed
// ahead of the item is not taken as its answer.
TEST(DialogsSession, ConfigurationNumbersAreKeysUpToALength) {
  DoorHome home;
  install_default_home(home);
  auto s = start_door(home);
  ASSERT_TRUE(s->read_until(command_prompt_text(), kWaitMs)) << s->output() << s->stderr_output();
  const std::string config_prompt = "Select Item to Change, <Enter> to see Menu, or <Q> to Quit Config: ";
  ASSERT_TRUE(s->send("C\r"));
  ASSERT_TRUE(s->read_until(config_prompt, kWaitMs)) << s->output();
  const struct {
    const char* keys;
    std::string seen;  // up to the next prompt
  } steps[] = {
      {"8\r", "Maximum Number of Messages ? (0=Unlimited) "},
      {"000123\r", "00012\a\r\n" + config_prompt},
      {"9 150\r", "Maximum Msgs Per Conference ? (0=Unlimited) "},
      {"7\r", "7\r\n" + config_prompt},
      {"7 Y\r", "Which File Area # (0=all)? "},
      {"00123\r", "0012\a\r\n" + config_prompt},
      {"6 Y\r", "0=All, 1=Less than 'x', 2=More than 'x'? "},
      {"00012\r", "0001\a  Enter 'x': "},
      {"00040\r", "0004\a\r\n" + config_prompt},
      {"1\r", "Select a Protocol: "},
      {"zz\r", "z\a\r\n" + config_prompt},
      {"Q\r", command_prompt_text()},
  };
  for (const auto& step : steps) {
    const size_t from = s->output().size();
    ASSERT_TRUE(s->send(step.keys));
    ASSERT_TRUE(s->read_until(step.seen, kWaitMs)) << step.keys << "\n" << s->output().substr(from);
    EXPECT_EQ(s->output().substr(s->output().size() - step.seen.size()), step.seen) << step.keys;
  }
  quit_door(*s);
  const auto records = home.user_records();
  ASSERT_EQ(records.size(), 1u);
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(records[0][at]); };
  EXPECT_EQ(byte(104), 'Z');                  // protocol_key
  EXPECT_EQ(byte(113) | byte(114) << 8, 12);  // max_per_packet
  EXPECT_EQ(byte(115), 2);                    // bulletin_scan: less than x
  EXPECT_EQ(byte(116), 4);                    // bulletin_x
  EXPECT_EQ(byte(117), 12);                   // files_scan
  EXPECT_EQ(byte(118) | byte(119) << 8, 7);   // max_per_conference
}

// Words typed ahead of S answer the Select prompt and the questions after
// it, as the same words typed at the Select prompt do.
TEST(DialogsSession, WordsTypedAheadOfSAnswerTheSelectDialog) {
  const struct {
    const char* name;
    const char* at_command_prompt;
    const char* at_select_prompt;  // nullptr: the dialog must not wait there first
  } cases[] = {
      {"typed ahead of S", "S;1;A;L\r", nullptr},
      {"typed at the Select prompt", "S\r", "1;A;L\r"},
  };
  const std::string select_prompt = "Pelorin Select Confs Command? ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHome home;
    install_default_home(home);
    const std::string msgs = home.root() + "bbs/MSGS/";
    write_message_base(msgs, 1, {Message{}, Message{}, Message{}});
    auto s = start_door(home);
    ASSERT_TRUE(s->read_until(command_prompt_text(), kWaitMs)) << s->output() << s->stderr_output();
    ASSERT_TRUE(s->send(c.at_command_prompt));
    if (c.at_select_prompt) {
      ASSERT_TRUE(s->read_until(select_prompt, kWaitMs)) << s->output();
      ASSERT_TRUE(s->send(c.at_select_prompt));
    }
    ASSERT_TRUE(s->read_until("Conf #1 Pointer set to 3\r\n", kWaitMs)) << s->output();
    ASSERT_TRUE(s->read_until(select_prompt, kWaitMs)) << s->output();
    EXPECT_EQ(read_last_read(msgs, 1, 1), 3);
    ASSERT_TRUE(s->send("Q\r"));
    ASSERT_TRUE(s->read_until(command_prompt_text(), kWaitMs));
    quit_door(*s);
    const auto records = home.user_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(records[0][40]), 1);  // scan_mode: conference 1 all messages
  }
}

// The shipped help screens name what can be typed at one prompt; their
// examples do what the texts say on a short page.
TEST(DialogsSession, ShippedHelpExamplesDoWhatTheySay) {
  DoorHome home;
  DoorSys door;
  door.page_length = 5;  // both help screens are longer
  install_default_home(home, door);
  const std::string main_help = read_file(source_path("data/PELHELP.MAI"));
  const std::string config_help = read_file(source_path("data/PELHELP.USR"));
  ASSERT_NE(main_help.find("H NS"), std::string::npos);
  ASSERT_NE(config_help.find("3 N "), std::string::npos);
  ASSERT_NE(config_help.find("? NS"), std::string::npos);
  home.write_home("PELHELP.MAI", main_help);
  home.write_home("PELHELP.USR", config_help);
  auto s = start_door(home);
  ASSERT_TRUE(s->read_until(command_prompt_text(), kWaitMs)) << s->output() << s->stderr_output();

  const std::string config_prompt = "Select Item to Change, <Enter> to see Menu, or <Q> to Quit Config: ";
  const auto last_line = [](const std::string& text) {
    const size_t end = text.find_last_not_of("\r\n");
    return text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
  };
  const struct {
    const char* keys;
    std::string seen;  // the end of what the keys bring, up to the next prompt
    std::string unseen;
  } steps[] = {
      {"H NS\r", last_line(main_help) + "\r\n Press (Enter) to continue: ", "More: "},
      {"\r", command_prompt_text(), ""},
      {"C\r", config_prompt, ""},
      {"3 N\r", "3 N\r\n\r\n" + config_prompt, "Include Welcome Screen "},
      {"? NS\r", last_line(config_help) + "\r\n Press (Enter) to continue: ", "More: "},
      {"\r", config_prompt, ""},
      {"Q\r", command_prompt_text(), ""},
  };
  for (const auto& step : steps) {
    const size_t from = s->output().size();
    ASSERT_TRUE(s->send(step.keys));
    ASSERT_TRUE(s->read_until(step.seen, kWaitMs)) << step.keys << "\n" << s->output().substr(from);
    const std::string shown = s->output().substr(from);
    EXPECT_EQ(shown.substr(shown.size() - step.seen.size()), step.seen) << step.keys;
    if (!step.unseen.empty()) {
      EXPECT_EQ(shown.find(step.unseen), std::string::npos) << step.keys << "\n" << shown;
    }
  }
  quit_door(*s);
  const auto records = home.user_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][106] & 1, 0) << "the welcome screen is left out";
}

}  // namespace
}  // namespace tests
