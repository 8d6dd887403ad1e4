#include "host/terminal_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace host {
namespace {

TEST(TerminalTextTest, UpperHalfBecomesUtf8AndTheRestStays) {
  struct Case {
    std::string bytes, utf8;
  } cases[] = {
      {"plain\r\n", "plain\r\n"},
      {"\xfe AREATAG", "\xe2\x96\xa0 AREATAG"},  // FEh: black square U+25A0
      {"v1.14\xe1"
       "3",
       "v1.14\xc3\x9f"
       "3"},                             // E1h: sharp s U+00DF
      {"\x80\xff", "\xc3\x87\xc2\xa0"},  // C cedilla, no-break space
      {"\x01\x1b", "\x01\x1b"},          // controls are not glyphs here
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_to_utf8(c.bytes), c.utf8) << c.bytes;
}

TEST(TerminalTextTest, APipeIsNoTerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(is_utf8_terminal(fds[1]));
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace host
