#include "qwk/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qwk {
namespace {

std::string convert(const std::string& in) {
  std::vector<uint8_t> out(kConvertedCapacity);
  size_t n = convert_message_text(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data());
  return std::string(reinterpret_cast<char*>(out.data()), n);
}

TEST(MessageText, Conversion) {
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

TEST(MessageText, LongestTextFitsWithItsLineEnd) {
  std::string in(65536, 'q');
  std::string out = convert(in);
  ASSERT_EQ(out.size(), 65537u);
  EXPECT_EQ(static_cast<uint8_t>(out.back()), 0xE3);
}

}  // namespace
}  // namespace qwk
