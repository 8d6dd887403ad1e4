/*
 * Checks the key translation against literal key words, then the code page 437 table it depends
 * on, and last the console functions when no terminal has been opened. The console test relies on
 * nothing in the same process having opened one before it.
 */
#include "host/keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include "host/console.h"

namespace host {
namespace {

TEST(Keys, FunctionAndCursorKeys) {
  struct Case {
    int code;
    int want;
  } cases[] = {
      {KEY_F(1), 0x3B00},  {KEY_F(3), 0x3D00}, {KEY_F(5), 0x3F00},  {KEY_F(8), 0x4200},  {KEY_F(9), 0x4300},
      {KEY_F(10), 0x4400}, {KEY_UP, 0x4800},   {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
      {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},  {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100}, {KEY_IC, 0x5200},
      {KEY_DC, 0x5300},    {KEY_BACKSPACE, 8}, {KEY_ENTER, 13},     {KEY_MOUSE, -1},
  };
  // Printing the curses code identifies the failing row, since the loop makes all rows share one
  // source line.
  for (const auto& c : cases) EXPECT_EQ(pc_key_from_curses(c.code), c.want) << c.code;
}

TEST(Keys, CharactersAndAlt) {
  EXPECT_EQ(pc_key_from_char('\r'), 13);
  EXPECT_EQ(pc_key_from_char('\n'), 13);
  EXPECT_EQ(pc_key_from_char(0x7F), 8);
  EXPECT_EQ(pc_key_from_char(0x1B), 27);
  EXPECT_EQ(pc_key_from_char('a'), 'a');
  EXPECT_EQ(pc_key_from_char(U'é'), 0x82);
  // The euro sign has no place in code page 437, so the key is reported as having no word instead
  // of being replaced by a similar character.
  EXPECT_EQ(pc_key_from_char(U'€'), -1);
  EXPECT_EQ(pc_alt_key('h'), 0x2300);
  EXPECT_EQ(pc_alt_key('H'), 0x2300);
  EXPECT_EQ(pc_alt_key('x'), 0x2D00);
  // N is index 13, the first entry of the second row of the scan code table, so this catches a
  // shift between the rows.
  EXPECT_EQ(pc_alt_key('n'), 0x3100);
  EXPECT_EQ(pc_alt_key('a'), 0x1E00);
  EXPECT_EQ(pc_alt_key('1'), 0x7800);
  EXPECT_EQ(pc_alt_key('0'), 0x8100);
  EXPECT_EQ(pc_alt_key('['), -1);
}

TEST(Cp437, TableRoundTrips) {
  EXPECT_EQ(cp437_to_unicode('A'), U'A');
  // Byte 01h maps to its picture, a smiling face, and not to the control character.
  EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
  EXPECT_EQ(cp437_to_unicode(0xB3), U'\u2502');
  EXPECT_EQ(cp437_to_unicode(0xC9), U'\u2554');
  EXPECT_EQ(cp437_to_unicode(0xE1), U'\u00DF');
  EXPECT_EQ(cp437_to_unicode(0xFF), U'\u00A0');
  // Every byte from 80h up has its own code point.
  for (int c = 0x80; c < 256; ++c) EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(c))), c);
}

TEST(Console, WithoutTerminalPrintsToStandardError) {
  EXPECT_FALSE(console_available());
  EXPECT_EQ(console_read_key(), -1);
  // With -1 here, run_child sends a program's error output to descriptor 2.
  EXPECT_EQ(console_output_fd(), -1);
  ::testing::internal::CaptureStderr();
  console_print("local message\r\n");
  console_bell();
  // The exact comparison also shows that the bell adds nothing to standard error.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "local message\r\n");
}

}  // namespace
}  // namespace host
