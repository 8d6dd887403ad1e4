#include "host/ascii_case.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(AsciiCaseTest, OnlyAsciiLettersFold) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"SFMSG01.DAT", "sfmsg01.dat", true},
      {"Joe Caller", "JOE CALLER", true},
      {"", "", true},
      {"ALL", "ALL ", false},  // a prefix is not the name
      {"ALL ", "ALL", false},
      // Neighbours of the letters that a bit trick (| 20h) would fold.
      {"@", "`", false},
      {"[", "{", false},
      {"^", "~", false},
      // Code page 437 bytes: \x80 is C cedilla, \x87 its small letter; DOS
      // names keep them apart, as they do any byte above 7Fh.
      {"\x80", "\x87", false},
      {"\x8e", "\x84", false},
      {"\x80X", "\x80x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

}  // namespace
}  // namespace host
