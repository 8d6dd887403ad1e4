/*
 * Checks the conversion at two levels. Tables of cases drive the decoder and the terminal type
 * rule directly; then a CharsetLine is laid over a FakeLine, where feed() plays the caller's
 * typing and output() shows what reached the line. The write limit of the FakeLine stands for a
 * slow caller, which brings the kept output into play.
 */
#include "host/utf8_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal_text.h"
#include "host/testing/fake_line.h"

namespace host {
namespace {

// One decoder takes all the chunks in turn, so a character split between two strings is completed
// just as it would be across two reads.
std::string decode(const std::vector<std::string>& chunks) {
  Utf8Decoder d;
  std::string out;
  for (const std::string& c : chunks) d.decode(reinterpret_cast<const uint8_t*>(c.data()), c.size(), &out);
  return out;
}

// Both directions over the characters a caller meets: box and block
// characters, accented letters, Greek and symbols of the upper half.
TEST(Utf8Codec, BothWays) {
  struct Case {
    std::string cp437;
    std::string utf8;
  };
  // Some literals are broken in two because a hex escape takes in every hex digit after it: E1h
  // followed directly by the digit 3 would be read as one escape.
  const std::vector<Case> cases = {
      {"Command? \x1b[1;33mQ\r\n", "Command? \x1b[1;33mQ\r\n"},
      {"\xC4\xB3\xDA\xBF\xC0\xD9", "\u2500\u2502\u250C\u2510\u2514\u2518"},
      {"\xCD\xBA\xC9\xBB\xC8\xBC", "\u2550\u2551\u2554\u2557\u255A\u255D"},
      {"\xB0\xB1\xB2\xDB\xDC\xDF", "\u2591\u2592\u2593\u2588\u2584\u2580"},
      {"\x82\x8A\x81\x94\x84\xA4\x87", "\u00E9\u00E8\u00FC\u00F6\u00E4\u00F1\u00E7"},
      {"Pelorin v1.14\xE1"
       "3",
       "Pelorin v1.14\u00DF"
       "3"},
      {"\xE0\xE3\xEA\xF1\xF8\xFB\x9C\xFF", "\u03B1\u03C0\u03A9\u00B1\u00B0\u221A\u00A3\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_utf8(c.cp437), c.utf8) << c.cp437;
    EXPECT_EQ(decode({c.utf8}), c.cp437) << c.cp437;
  }
  // Every byte of the upper half comes back as itself.
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string one(1, static_cast<char>(b));
    // Coming back unchanged also proves that no two bytes of the upper half share a character.
    EXPECT_EQ(decode({cp437_to_utf8(one)}), one) << b;
  }
}

TEST(Utf8Codec, TypedInput) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string cp437;
  };
  // The number of question marks shows where the decoder starts afresh. In E0 80 AF the 80h is
  // outside the range E0h allows, so the broken lead gives one, and 80h and AFh, now standing
  // alone, give one each. With one for each of C0 AF C1 BF before them, that makes seven. A
  // well-formed character that code page 437 lacks gives a single one, however many bytes it took.
  const std::vector<Case> cases = {
      {"two bytes split",
       {"a\xC3",
        "\xA9"
        "b"},
       "a\x82"
       "b"},
      {"three bytes split twice", {"\xE2", "\x94", "\x80"}, "\xC4"},
      {"four bytes: no such character", {"\xF0\x9F", "\x98\x80", "x"}, "?x"},
      {"a character code page 437 lacks", {"\u20AC"}, "?"},
      {"a control glyph is not a control code", {"\u263A\u2302"}, "??"},
      {"a continuation byte alone",
       {"\x80"
        "a"},
       "?a"},
      {"a character broken off by ASCII",
       {"\xE2\x94"
        "Q\r"},
       "?Q\r"},
      {"broken off across reads", {"\xE2", "\r"}, "?\r"},
      {"a new lead byte ends the old one", {"\xC3\xC3\xA9"}, "?\x82"},
      {"overlong forms", {"\xC0\xAF\xC1\xBF\xE0\x80\xAF"}, "???????"},
      {"a surrogate", {"\xED\xA0\x80"}, "???"},
      {"above U+10FFFF", {"\xF4\x90\x80\x80\xF5"}, "?????"},
      {"FFh, as a caller with the wrong setting types it", {"\xFF\xFEQ"}, "??Q"},
      // The next character's continuation byte outside the range the
      // broken one's lead allowed: U+00C4 (C3 84) after E0h, U+00E9 (C3 A9)
      // after F4h.
      {"after a broken E0h character", {"\xE0" "A\xC3\x84"}, "?A\x8E"},
      {"after a broken F4h character", {"\xF4\xC3\xA9"}, "?\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.chunks), c.cp437) << c.name;
}

TEST(Utf8Codec, TerminalTypes) {
  struct Case {
    const char* type;
    bool utf8;
  };
  // Both letter cases appear because the comparison ignores case. VT102 and linux2 show that vt100
  // and linux must match whole, while xterm-256color and screen.xterm-256color match by their
  // beginnings.
  const Case cases[] = {
      {"XTERM", true},
      {"xterm-256color", true},
      {"LINUX", true},
      {"screen.xterm-256color", true},
      {"tmux-256color", true},
      {"VT100", true},
      {"vt220", true},
      {"rxvt-unicode", true},
      {"PUTTY", true},
      {"ANSI", false},
      {"ANSI-BBS", false},
      {"PCANSI", false},
      {"SYNCTERM", false},
      {"NETRUNNER", false},
      {"CTERM", false},
      {"QODEM", false},
      {"", false},
      {"VT102", false},
      {"DUMB", false},
      {"linux2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_terminal_type(c.type), c.utf8) << c.type;
}

// The line in between: converted both ways while UTF-8 is on, untouched
// otherwise, the choice followed from the next byte on.
TEST(CharsetLine, ConvertsWhileOn) {
  struct Case {
    const char* name;
    Charset charset;
    const char* terminal_type;
    bool utf8;
  };
  const Case cases[] = {
      {"by terminal type: xterm", Charset::kByTerminalType, "XTERM", true},
      {"by terminal type: ANSI", Charset::kByTerminalType, "ANSI", false},
      {"by terminal type: none", Charset::kByTerminalType, "", false},
      {"chosen UTF-8 on an ANSI terminal", Charset::kUtf8, "ANSI", true},
      {"chosen code page 437 on xterm", Charset::kCp437, "XTERM", false},
  };
  // The escape sequence and the line end must pass unchanged in either mode. Converted, the three
  // box characters take three bytes each and the accented letter two, so 14 bytes become 21.
  const std::string text = "\x1b[0;36m\xDA\xC4\xBF \x82\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLine raw;
    raw.set_terminal_type(c.terminal_type);
    CharsetLine line(&raw);
    line.set_charset(c.charset);
    EXPECT_EQ(line.utf8(), c.utf8);
    // The result counts the 14 bytes handed in, not the 21 that go out when converting.
    EXPECT_EQ(line.write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size())),
              static_cast<int>(text.size()));
    EXPECT_EQ(raw.output(), c.utf8 ? cp437_to_utf8(text) : text);
    // The same typed letter arrives as two bytes from a UTF-8 terminal and as one from the others;
    // the door must see 82h from both.
    raw.feed(c.utf8 ? "\xC3\xA9\r" : "\x82\r");
    uint8_t buf[16];
    const int n = line.read(buf, sizeof buf);
    // The lower bound of 0 keeps a failed read from turning into an enormous string length; it
    // shows up as a mismatch instead.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(std::max(n, 0))), "\x82\r");
  }
}

// A line that takes a few bytes at a time: the converted rest waits and
// goes first, and nothing new is taken before it has gone.
TEST(CharsetLine, KeepsWhatTheLineDidNotTake) {
  FakeLine raw;
  raw.set_write_limit(0);
  CharsetLine line(&raw);
  line.set_charset(Charset::kUtf8);
  const uint8_t box[] = {0xC4, 0xC4};
  // The line takes nothing, yet both bytes are accepted: their six bytes of UTF-8 wait inside the
  // CharsetLine.
  EXPECT_EQ(line.write(box, 2), 2);
  EXPECT_TRUE(line.output_buffered());
  const uint8_t more[] = {'x'};
  // The six waiting bytes still cannot leave, so the new one is refused and must be offered again.
  EXPECT_EQ(line.write(more, 1), 0);
  raw.set_write_limit(2);
  // At two bytes a call, three calls clear the waiting six, and the x then goes out within the
  // same write.
  EXPECT_EQ(line.write(more, 1), 1);
  // Nothing is left to send by now, so this returns without waiting.
  line.restore();
  EXPECT_FALSE(line.output_buffered());
  EXPECT_EQ(raw.output(), "\u2500\u2500x");
}

}  // namespace
}  // namespace host
