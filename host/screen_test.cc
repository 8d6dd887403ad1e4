/*
 * Drives the screen functions and the ANSI interpreter, then inspects the cells and cursor they
 * leave behind. Each test has its own Screen, so no state passes between tests through the shared
 * one. Where the caller window matters, the screen comes from window_screen, whose marked status
 * rows reveal a scroll or clear that reaches too far. The interpreter tests feed escape sequences
 * and check their effect on that same Screen.
 */
#include "host/screen.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// A screen with the normal caller window (rows 0-22) and status rows.
Screen window_screen() {
  Screen s;
  s.window_bottom = 22;
  // The labels count rows from 1, the indexes from 0, so row 23 reads "STATUS-24".
  screen_write_at(s, 23, 0, "STATUS-24", 0x70);
  screen_write_at(s, 24, 0, "STATUS-25", 0x70);
  return s;
}

std::string trimmed(const Screen& s, int row) {
  std::string t = screen_row_text(s, row);
  // On a blank row find_last_not_of gives npos, and adding 1 wraps to 0, so the result is empty.
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

TEST(Screen, TeletypeControlsAndAttributes) {
  Screen s;
  s.attr = 0x1E;
  // Backspace only moves: X replaces c, then Z replaces a after the CR. The cursor is then at
  // column 1, where the line feed leaves it for q.
  screen_put_text(s, "abc\bX\rZ\nq");
  EXPECT_EQ(trimmed(s, 0), "ZbX");
  EXPECT_EQ(trimmed(s, 1), " q");  // LF keeps the column
  EXPECT_EQ(s.cells[0][1].attr, 0x1E);
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.col, 2);
  screen_put_text(s, "\r\b\b");
  EXPECT_EQ(s.col, 0);
  // Other control codes are glyphs.
  screen_put_char(s, 0x1B);
  EXPECT_EQ(s.cells[1][0].ch, 0x1B);
}

TEST(Screen, WrapsAtColumn80) {
  Screen s;
  s.col = 79;
  screen_put_char(s, 'A');
  EXPECT_EQ(s.cells[0][79].ch, 'A');
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.col, 0);
}

TEST(Screen, LineFeedOnWindowBottomScrollsOnlyTheWindow) {
  Screen s = window_screen();
  screen_write_at(s, 0, 0, "first", 7);
  screen_write_at(s, 1, 0, "second", 7);
  s.row = 22;
  screen_put_text(s, "last\r\n");
  EXPECT_EQ(trimmed(s, 0), "second");
  EXPECT_EQ(trimmed(s, 21), "last");
  EXPECT_EQ(trimmed(s, 22), "");
  EXPECT_EQ(s.row, 22);
  EXPECT_EQ(trimmed(s, 23), "STATUS-24");
  EXPECT_EQ(trimmed(s, 24), "STATUS-25");
  EXPECT_EQ(s.cells[22][0].attr, 7);
}

TEST(Screen, StatusAreaWrapGoesToLastRowWithoutScrolling) {
  Screen s = window_screen();
  s.window_bottom = 24;
  s.status_area = true;
  s.row = 23;
  s.col = 0;
  s.attr = 0x70;
  // The 80th x fills row 23 and wraps the cursor to row 24, so y replaces the first letter of the
  // status text there.
  screen_put_text(s, std::string(80, 'x') + "y");
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.cells[24][0].ch, 'y');
  EXPECT_EQ(trimmed(s, 22), "");
}

TEST(Screen, CursorBelowWindowIsPulledBackAfterOneScroll) {
  Screen s = window_screen();
  screen_write_at(s, 0, 0, "top", 7);
  screen_write_at(s, 1, 0, "next", 7);
  // Row 24 differs from the initial last_clamped_row of 0, so this first move scrolls "top" away.
  screen_set_cursor(s, 24, 5);
  EXPECT_EQ(s.row, 22);
  EXPECT_EQ(s.col, 5);
  EXPECT_EQ(trimmed(s, 0), "next");
  // The same row again: no second scroll.
  screen_set_cursor(s, 24, 0);
  EXPECT_EQ(trimmed(s, 0), "next");
  screen_set_cursor(s, 3, 200);
  EXPECT_EQ(s.row, 3);
  EXPECT_EQ(s.col, 79);
  EXPECT_EQ(trimmed(s, 23), "STATUS-24");
}

TEST(Screen, ClearAndWriteAt) {
  Screen s = window_screen();
  s.attr = 0x4F;
  screen_put_text(s, "hello");
  screen_clear_window(s);
  EXPECT_EQ(trimmed(s, 0), "");
  // Clearing ignores the current attribute 4Fh and uses 07h.
  EXPECT_EQ(s.cells[0][0].attr, 7);
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(trimmed(s, 24), "STATUS-25");
  screen_write_at(s, 24, 76, "ABCDEFG", 0xF0);  // clipped at column 80
  EXPECT_EQ(screen_row_text(s, 24).substr(76), "ABCD");
  EXPECT_EQ(s.cells[24][79].attr, 0xF0);
  EXPECT_EQ(screen_row_text(s, 25), "");
}

TEST(AnsiInterpreter, ColoursMapToPcAttributes) {
  // ANSI numbers red 1 and blue 4, while PC attributes have them the other way round: 31 gives 4,
  // and with intensity 0Ch. The start value matters because a sequence without 0 keeps the other
  // bits: 32 on 08h stays bright and gives 0Ah.
  struct Case {
    const char* seq;
    uint8_t start;
    uint8_t want;
  } cases[] = {
      {"\033[0m", 0x4E, 0x07},       {"\033[1;31m", 0x07, 0x0C}, {"\033[0;36m", 0x0F, 0x03},
      {"\033[34;40m", 0x07, 0x01},   {"\033[1;33m", 0x07, 0x0E}, {"\033[0;30;47m", 0x0F, 0x70},
      {"\033[0;31;47m", 0x07, 0x74}, {"\033[5m", 0x07, 0x87},    {"\033[7m", 0x07, 0x70},
      {"\033[m", 0x1F, 0x07},        {"\033[32m", 0x08, 0x0A},   {"\033[44m", 0x07, 0x17},
  };
  for (const auto& c : cases) {
    Screen s;
    s.attr = c.start;
    AnsiInterpreter a(s);
    a.feed(c.seq);
    // Adding 1 skips the ESC byte, keeping the failure message printable.
    EXPECT_EQ(s.attr, c.want) << c.seq + 1;
    a.feed("x");
    EXPECT_EQ(s.cells[0][0].attr, c.want);
    EXPECT_EQ(s.col, 1) << "sequence left no glyph";
  }
}

TEST(AnsiInterpreter, CursorAndErase) {
  Screen s = window_screen();
  AnsiInterpreter a(s);
  // Sequence positions count from 1, so 3;7 is cell [2][6].
  a.feed("\033[3;7HX");
  EXPECT_EQ(s.cells[2][6].ch, 'X');
  a.feed("\033[HY\033[5;1fZ");
  EXPECT_EQ(s.cells[0][0].ch, 'Y');
  EXPECT_EQ(s.cells[4][0].ch, 'Z');
  // Z left the cursor at row 4, column 1; two up and three right give row 2, column 4.
  a.feed("\033[2A\033[3C");
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.col, 4);
  a.feed("\033[B\033[D\033[10D");
  EXPECT_EQ(s.row, 3);
  EXPECT_EQ(s.col, 0);
  // A large count stops at the window's last row, not the screen's.
  a.feed("\033[99B");
  EXPECT_EQ(s.row, 22);
  a.feed("\033[s\033[1;1H\033[u");
  EXPECT_EQ(s.row, 22);
  screen_write_at(s, 4, 0, "abcdef", 7);
  // The erase includes the cursor's own cell, column 2, so only "ab" remains.
  a.feed("\033[5;3H\033[K");
  EXPECT_EQ(trimmed(s, 4), "ab");
  a.feed("\033[1;44m\033[2J");
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.col, 0);
  EXPECT_EQ(trimmed(s, 2), "");
  // Unlike screen_clear_window, 2J blanks in the current attribute: 07h with intensity and a blue
  // background is 1Fh.
  EXPECT_EQ(s.cells[10][10].attr, 0x1F);
  EXPECT_EQ(trimmed(s, 23), "STATUS-24");
}

TEST(AnsiInterpreter, OddInput) {
  Screen s;
  AnsiInterpreter a(s);
  a.feed("\033[?7h\033[=3hok");  // modes are ignored
  EXPECT_EQ(screen_row_text(s, 0).substr(0, 2), "ok");
  a.feed("\033x");  // not a sequence: both bytes shown
  EXPECT_EQ(s.cells[0][2].ch, 0x1B);
  EXPECT_EQ(s.cells[0][3].ch, 'x');
  a.feed("\033[" + std::string(500, '1') + "m");  // long parameters do not overflow
  // The reset drops the half-read sequence, so the m that follows is an ordinary glyph. It lands
  // in column 4 because the long sequence before it printed nothing.
  a.feed("\033[1");
  a.reset();
  a.feed("m");
  EXPECT_EQ(s.cells[0][4].ch, 'm');
}

}  // namespace
}  // namespace host
