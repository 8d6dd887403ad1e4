#include "reply/todoor_ext.h"

#include <gtest/gtest.h>

#include <string>

namespace reply {
namespace {

using namespace std::string_literals;

// The requests as one line each: "3 drop 5", "1 add 7 mode 2", "2 reset 4",
// "2 reset 4 back 10", "6 malformed".
std::string listed(std::string_view file) {
  std::string out;
  for (const ToDoorRequest& r : read_todoor(file)) {
    out += std::to_string(r.line);
    switch (r.kind) {
      case ToDoorKind::kDrop:
        out += " drop " + std::to_string(r.conference);
        break;
      case ToDoorKind::kAdd:
        out += " add " + std::to_string(r.conference) + " mode " + std::to_string(r.scan_mode);
        break;
      case ToDoorKind::kReset:
        out += " reset " + std::to_string(r.conference);
        // Printed only when a count was given, so "RESET 2 0" (back 0) stays distinct from a RESET
        // without a count.
        if (r.has_count) out += " back " + std::to_string(r.count);
        break;
      case ToDoorKind::kMalformed:
        out += " malformed";
        break;
    }
    out += ";";
  }
  return out;
}

// A line missing from the expected string was ignored without a word, while "malformed" means it
// was reported; line numbers count both. The last case needs the s suffix, since a plain literal
// would end at its first NUL. Its FILTER line is malformed although FILTER is normally ignored,
// because control bytes are looked for before the keyword.
TEST(ToDoorExt, Requests) {
  struct Case {
    const char* name;
    std::string file;
    std::string requests;
  } cases[] = {
      {"empty file", "", ""},
      {"each request", "AREA 1 D\r\nAREA 2 a\r\nAREA 3 p\r\nAREA 4 g\r\nRESET 5\r\nRESET 6 20\r\n",
       "1 drop 1;2 add 2 mode 1;3 add 3 mode 2;4 add 4 mode 3;5 reset 5;6 reset 6 back 20;"},
      {"LF alone, no line end at the end", "AREA 1 a\nRESET 2 0", "1 add 1 mode 1;2 reset 2 back 0;"},
      {"keywords in any case, blanks and tabs around", "  area\t9   D \r\nReset 9\r\n", "1 drop 9;2 reset 9;"},
      {"flags are case-sensitive", "AREA 1 d\r\nAREA 1 A\r\nAREA 1 P\r\n", ""},
      {"unknown flag ignored", "AREA 1 x\r\nAREA 1 aF\r\n", ""},
      {"other lines of the format ignored",
       "ATTACH x.zip\r\nFILE a\r\nREQUEST b\r\nKEYWORD c\r\nFILTER d e f\r\nTWIT joe\r\nfilter g\r\n", ""},
      {"empty and blank lines ignored", "\r\n   \r\n\t\r\nAREA 1 a\r\n", "4 add 1 mode 1;"},
      {"range 1 to 255", "AREA 255 a\r\nAREA 0 a\r\nAREA 256 a\r\nRESET 0\r\nRESET 300 1\r\n",
       "1 add 255 mode 1;2 malformed;3 malformed;4 malformed;5 malformed;"},
      {"signs and non-digits", "AREA -1 a\r\nAREA +1 a\r\nAREA 5X a\r\nAREA 00005 a\r\nRESET 5 -20\r\n",
       "1 malformed;2 malformed;3 malformed;4 add 5 mode 1;5 malformed;"},
      {"no number", "AREA\r\nAREA a\r\nRESET\r\nAREA 5\r\n", "1 malformed;2 malformed;3 malformed;4 malformed;"},
      {"extra words", "AREA 5 a x\r\nRESET 5 1 2\r\nAREA 1 2 3 4 5 6 7 8\r\n", "1 malformed;2 malformed;3 malformed;"},
      {"count limits", "RESET 5 2147483647\r\nRESET 5 2147483648\r\nRESET 5 99999999999999\r\n",
       "1 reset 5 back 2147483647;2 malformed;3 malformed;"},
      {"unknown keyword", "HELLO 5\r\n\xFF\xFE\r\n", "1 malformed;2 malformed;"},
      {"conference listed twice, in order", "AREA 5 a\r\nAREA 5 D\r\nAREA 5 p\r\n",
       "1 add 5 mode 1;2 drop 5;3 add 5 mode 2;"},
      {"NULs and control bytes", "AREA 5 a\0\r\nAREA\0 6 a\r\nFILTER \x01\r\nAREA 7\ra\r\nAREA 8 p\r\n"s,
       "1 malformed;2 malformed;3 malformed;4 malformed;5 add 8 mode 2;"},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.file), c.requests) << c.name;
}

// Whatever a line holds, the lines after it are read.
TEST(ToDoorExt, HostileLinesNeverStopTheRest) {
  // Exactly 255 bytes: 8 of request and 247 blanks. The CR is dropped before the length is
  // measured, so only the extra blank in the second check makes the line too long.
  const std::string longest = "AREA 1 a" + std::string(kMaxToDoorLine - 8, ' ');
  EXPECT_EQ(listed(longest + "\r\n"), "1 add 1 mode 1;");
  EXPECT_EQ(listed(longest + " \r\n"), "1 malformed;");

  const std::string huge(65536, 'A');
  EXPECT_EQ(listed(huge + "\r\nAREA 2 g\r\n"), "1 malformed;2 add 2 mode 3;");
  // Length is tested before the keyword, so an overlong FILTER line is reported as malformed
  // instead of being ignored.
  EXPECT_EQ(listed("FILTER " + huge + "\r\nRESET 3\r\n"), "1 malformed;2 reset 3;");
  EXPECT_EQ(listed(std::string(70000, '\0') + "\nAREA 4 D"), "1 malformed;2 drop 4;");
  // Only a line end ends a line: 64 KB of CRs are one line.
  EXPECT_EQ(listed(std::string(65536, '\r') + "\nAREA 4 D"), "1 malformed;2 drop 4;");
}

}  // namespace
}  // namespace reply
