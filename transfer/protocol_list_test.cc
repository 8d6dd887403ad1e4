/*
 * Runs the protocol list code against a PELXFER.DAT written into a temporary home directory, and
 * checks the caller's key, name and commands together. The lookups for a stored key and the
 * interactive menu are both covered, since they treat the last group of the file differently.
 * Tests that look at output or type answers call open_door first.
 */
#include "transfer/protocol_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "transfer/transfer_test_fixture.h"

namespace transfer {
namespace {

// Ends with a line end, so its last group is complete and is offered in the menu.
const std::string kList =
    "(Z) Zmodem\r\n"
    "sz -q %F%\r\n"
    "rz -q\r\n"
    "(Y) Ymodem-Batch\r\n"
    "sz --ymodem %F%\r\n"
    "rz --ymodem\r\n";

class ProtocolListTest : public testing::TransferFixture {};

TEST_F(ProtocolListTest, LooksUpTheCallersProtocol) {
  home.write("PELXFER.DAT", kList);
  settings.protocol_key = 'Y';
  load_protocol();
  EXPECT_STREQ(protocol.protocol_name, "Ymodem-Batch");
  EXPECT_STREQ(protocol.download_command, "sz --ymodem %F%");
  EXPECT_STREQ(protocol.upload_command, "rz --ymodem");
  EXPECT_EQ(settings.protocol_key, 'Y');
  // The private copy is gone afterwards.
  EXPECT_FALSE(std::filesystem::exists(work.file("$SFLIST")));
}

TEST_F(ProtocolListTest, UnlistedOrBlankKeyFallsBackToNone) {
  home.write("PELXFER.DAT", kList);
  for (char key : {'Q', ' '}) {
    settings.protocol_key = key;
    load_protocol_name(run, settings, protocol);
    EXPECT_STREQ(protocol.protocol_name, "None");
    EXPECT_EQ(settings.protocol_key, ' ');
    // Set again because the name lookup has just reset it to blank, and the command lookup must do
    // the same by itself.
    settings.protocol_key = key;
    load_protocol_commands(run, settings, protocol);
    EXPECT_STREQ(protocol.download_command, "");
    EXPECT_EQ(settings.protocol_key, ' ');
  }
}

// The name and command lookups each read the list and report the failure, so the message appears
// twice.
TEST_F(ProtocolListTest, MissingListReportsAndKeepsCommands) {
  open_door();
  settings.protocol_key = 'Z';
  std::snprintf(protocol.download_command, kCommandSize, "sz old");
  load_protocol();
  EXPECT_STREQ(protocol.protocol_name, "None");
  EXPECT_EQ(settings.protocol_key, 'Z');  // the key stays
  EXPECT_STREQ(protocol.download_command, "sz old");
  EXPECT_EQ(seen(), "T33\r\nT33\r\n");
  EXPECT_EQ(log(), "T33\r\nT33\r\n");
}

// The same group is good enough for a stored key, having all three lines, but the menu skips it
// because its last line ran into the end of the file. Typing "x" therefore ends with no protocol.
TEST_F(ProtocolListTest, LastGroupWithoutLineEndCountsButIsNotListed) {
  home.write("PELXFER.DAT", kList + "(X) Xmodem\r\nsz -X %F%\r\nrz -X");
  settings.protocol_key = 'X';
  load_protocol();
  EXPECT_STREQ(protocol.protocol_name, "Xmodem");
  EXPECT_STREQ(protocol.upload_command, "rz -X");

  open_door();
  type("x\r");
  select_protocol(run, settings, protocol);
  // The "Protocol set to" line is printed locally only, so it is not expected here.
  EXPECT_EQ(seen(), " (Z) Zmodem\r\n (Y) Ymodem-Batch\r\nSelect a Protocol: x");
  EXPECT_EQ(settings.protocol_key, ' ');
  EXPECT_STREQ(protocol.protocol_name, "None");
}

TEST_F(ProtocolListTest, SelectProtocolTakesAListedKey) {
  home.write("PELXFER.DAT", kList);
  open_door();
  struct Case {
    const char* keys;
    char key;
    const char* name;
    const char* download;
  };
  // The cases share one state in this order, so the last two also show that an empty or unknown
  // answer clears the command left by "Y".
  const Case cases[] = {
      {"z\r", 'Z', "Zmodem", "sz -q %F%"},
      {"Y\r", 'Y', "Ymodem-Batch", "sz --ymodem %F%"},
      {"\r", ' ', "None", ""},
      {"k\r", ' ', "None", ""},
  };
  for (const Case& c : cases) {
    type(c.keys);
    select_protocol(run, settings, protocol);
    EXPECT_EQ(settings.protocol_key, c.key) << c.keys;
    EXPECT_STREQ(protocol.protocol_name, c.name);
    EXPECT_STREQ(protocol.download_command, c.download);
  }
}

// The menu line of 64 characters fits the 79 allowed per list line, so the cut to 39 comes from
// the name buffer and not from reading.
TEST_F(ProtocolListTest, LongNameIsCutToBuffer) {
  home.write("PELXFER.DAT", "(L) " + std::string(60, 'n') + "\r\nsz\r\nrz\r\n");
  settings.protocol_key = 'L';
  load_protocol_name(run, settings, protocol);
  EXPECT_EQ(std::string(protocol.protocol_name), std::string(39, 'n'));
}

}  // namespace
}  // namespace transfer
