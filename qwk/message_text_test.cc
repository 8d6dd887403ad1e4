#include "qwk/message_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qwk {
namespace {

// Passes the length explicitly and builds the result from pointer and length, so NUL bytes in the
// input reach the converter. The buffer has the full kConvertedCapacity, since the converter gets
// no output size to check against.
std::string convert(const std::string& in) {
  std::vector<uint8_t> out(kConvertedCapacity);
  size_t n = convert_message_text(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data());
  return std::string(reinterpret_cast<char*>(out.data()), n);
}

TEST(MessageText, Conversion) {
  // 71 letters put the next byte at column 72, the first where a blank may become a line end. With
  // " bb cc" after them, the blank at 72 stays because another stands at 75; that one has none
  // after it up to column 79 and becomes E3.
  const std::string a71(71, 'a');
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"empty", "", "\xE3"},
      {"no line end", "abc", "abc\xE3"},
      {"ends with a line end", "abc\x01", "abc\xE3"},
      {"blank after line end dropped", "a\x01 b",
       "a\xE3"
       "b\xE3"},
      {"only one blank dropped", "a\x01  b", "a\xE3 b\xE3"},
      {"NUL ends the text", std::string("ab\0cd", 5), "ab\xE3"},
      {"100 characters without blanks", std::string(100, 'x'), std::string(100, 'x') + "\xE3"},
      {"blank at 72, no later blank: break", a71 + " " + std::string(10, 'b'),
       a71 + "\xE3" + std::string(10, 'b') + "\xE3"},
      {"blank at 72 with a later blank: kept", a71 + " bb cc",
       a71 + " bb\xE3"
             "cc\xE3"},
      {"blank at 71 kept", std::string(70, 'a') + " " + std::string(20, 'b'),
       std::string(70, 'a') + " " + std::string(20, 'b') + "\xE3"},
      {"blank at 79 always breaks", std::string(78, 'a') + " b c",
       std::string(78, 'a') + "\xE3"
                              "b c\xE3"},
      {"column restarts after a line end", a71 + "\x01 " + a71 + " x", a71 + "\xE3" + a71 + "\xE3x\xE3"},
      {"blank at the very end", a71 + " ", a71 + "\xE3"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.name;
}

// Plain runs are copied up to column 71 or the next line end at once; the
// cases put line ends, NULs and blanks on either side of that edge and of
// the blank look-ahead's window.
TEST(MessageText, EdgesOfCopiedRuns) {
  // The look-ahead from a blank at column 72 covers columns 73 to 79. Six letters put the next
  // blank at 79, so the first is kept; seven put it at 80, so the line breaks at 72.
  const std::string a70(70, 'a'), a71(71, 'a');
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"line end at column 71", a70 + "\x01 b", a70 + "\xE3" + "b\xE3"},
      {"line end at column 72", a71 + "\x01 b", a71 + "\xE3" + "b\xE3"},
      {"line end at column 73", a71 + "x\x01 b", a71 + "x\xE3" + "b\xE3"},
      {"NUL at column 72", a71 + std::string("\0 b", 3), a71 + "\xE3"},
      {"NUL in the look-ahead", a71 + std::string(" bb\0 cc", 7), a71 + "\xE3" + "bb\xE3"},
      {"blank after a line end in the look-ahead: kept", a71 + " bb\x01 cc", a71 + " bb\xE3" + "cc\xE3"},
      {"next blank at column 79: kept", a71 + " bbbbbb x", a71 + " bbbbbb\xE3" + "x\xE3"},
      {"next blank at column 80: break", a71 + " bbbbbbb x", a71 + "\xE3" + "bbbbbbb x\xE3"},
      {"line ends back to back", "\x01\x01 \x01", "\xE3\xE3\xE3"},
      {"blank only after the last line end", "a\x01 ", "a\xE3"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.name;
}

// The rule a byte at a time, as the header states it: the converter skips
// from blank to line end in bulk, and must give the same bytes on texts
// mixing long runs without blanks, lines near the wrap column, blanks in
// pairs and line ends at every position of an eight-byte word.
std::string by_the_rule(const std::string& in) {
  const size_t length = std::min(in.find('\0'), in.size());
  std::string out;
  int column = 0;
  for (size_t i = 0; i < length; ++i) {
    const char b = in[i];
    if (b == '\x01') {
      out += '\xE3';
      column = 0;
      if (i + 1 < length && in[i + 1] == ' ') ++i;
      continue;
    }
    ++column;
    if (column >= 72 && b == ' ') {
      bool later = false;
      for (size_t k = i + 1; k < length && static_cast<int>(k - i) < 80 - column; ++k) later = later || in[k] == ' ';
      out += later ? ' ' : '\xE3';
      if (!later) column = 0;
      continue;
    }
    out += b;
  }
  if (out.empty() || out.back() != '\xE3') out += '\xE3';
  return out;
}

TEST(MessageText, SameAsTheRuleByteByByte) {
  uint64_t state = 12345;
  auto below = [&state](uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % n;
  };
  for (int t = 0; t < 3000; ++t) {
    std::string in;
    const size_t length = below(600);
    while (in.size() < length) {
      const uint64_t kind = below(100);
      if (kind < 8) {
        in += '\x01';
        if (below(2) == 0) in += ' ';
      } else if (kind < 20) {
        in.append(1 + below(2), ' ');
      } else if (kind < 22) {
        in += '\0';
      } else if (kind < 30) {
        in.append(60 + below(140), static_cast<char>('a' + below(26)));
      } else {
        in.append(1 + below(9), static_cast<char>(below(3) == 0 ? '\xFE' : 'a' + below(26)));
      }
    }
    ASSERT_EQ(convert(in), by_the_rule(in)) << "text " << t;
  }
}

// Text past the longest collected one is cut; a line end at the cut is the
// text's own, no second one is added.
TEST(MessageText, TextCutAtTheLongest) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"one byte too long", std::string(65537, 'q'), std::string(65536, 'q') + "\xE3"},
      {"line end as the last byte kept", std::string(65535, 'q') + "\x01", std::string(65535, 'q') + "\xE3"},
      {"line end just past the cut", std::string(65536, 'q') + "\x01", std::string(65536, 'q') + "\xE3"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.name;
}

TEST(MessageText, LongestTextFitsWithItsLineEnd) {
  std::string in(65536, 'q');
  std::string out = convert(in);
  // 65536 bytes and the appended E3 fill the 65537-byte buffer exactly.
  ASSERT_EQ(out.size(), 65537u);
  EXPECT_EQ(static_cast<uint8_t>(out.back()), 0xE3);
}

}  // namespace
}  // namespace qwk
