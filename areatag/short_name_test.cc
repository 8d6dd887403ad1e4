#include "areatag/short_name.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace areatag {
namespace {

struct PickCase {
  const char* name;
  int n;
  const char* expected;
};

TEST(ShortNameTest, PicksWordsByRule) {
  const PickCase cases[] = {
      {"FidoNet International Echo", 2, "International_Echo"},
      {"FidoNet International Echo", 0, "FidoNet_International_Echo"},
      {"FidoNet International Echo", 1, "FidoNet_International_Echo"},
      {"FidoNet International Echo", -2, "International"},
      {"FidoNet International Echo", -5, "Echo"},
      {"FidoNet International Echo", -1, "FidoNet"},
      {"Local Sysop Chat", 3, "Chat"},
      {"Local Sysop Chat Area", 3, "Chat_Area"},
      // One-word mode: runs of blanks are one separator, leading ones skipped.
      {"  Local   Sysop", -2, "Sysop"},
      {"  Local   Sysop", -1, "Local"},
      {"", -1, ""},
      {"     ", -3, ""},
      // Joined mode counts single blanks: a double blank is an empty word.
      {"Local  Sysop Chat", 3, "Sysop_Chat"},
      {"Local  Sysop Chat", 2, "_Sysop_Chat"},
      {" Lead", 2, "Lead"},
      // Fewer words than asked for in joined mode: the last word.
      {"Local Sysop", 3, "Sysop"},
      {"Local Sysop", 40, "Sysop"},
      {"", 2, ""},
      {"Solo", 0, "Solo"},
  };
  for (const PickCase& c : cases) {
    EXPECT_EQ(short_name(c.name, c.n), c.expected) << '"' << c.name << "\" n=" << c.n;
  }
}

TEST(ShortNameTest, MostNegativeNumberIsSafe) { EXPECT_EQ(short_name("A B C", INT_MIN), "C"); }

TEST(ShortNameTest, ParsesWordNumberLikeAtoi) {
  const std::pair<const char*, int> cases[] = {
      {"2", 2},
      {"-2", -2},
      {"+3", 3},
      {"  -4x", -4},
      {"x5", 0},
      {"", 0},
      {"-", 0},
      {"07", 7},
      {"99999999999999999999", INT_MAX},
      {"-99999999999999999999", -INT_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_word_number(text), value) << text;
}

uint8_t* make_record(uint8_t* rec, const char* bytes, size_t size, uint8_t length) {
  std::memset(rec, 0, kConferenceRecordSize);
  std::memcpy(rec + kNameOffset, bytes, size);
  rec[kNameLengthOffset] = length;
  return rec;
}

TEST(ShortNameTest, NameEndsAtLengthByte) {
  uint8_t rec[kConferenceRecordSize];
  // Leftovers of an older, longer name behind the length never show.
  const char old[] = "Chat Area For Everybody Here";
  EXPECT_EQ(conference_name(make_record(rec, old, sizeof old - 1, 9)), "Chat Area");
  EXPECT_EQ(conference_name(make_record(rec, old, sizeof old - 1, 0)), "");
  // A length above 40 keeps the 40 name bytes and never reads further.
  char full[41];
  std::memset(full, 'X', 40);
  make_record(rec, full, 40, 200);
  rec[kNameOffset + 40] = 'Y';
  EXPECT_EQ(conference_name(rec), std::string(40, 'X'));
  // A NUL inside the name ends it.
  EXPECT_EQ(conference_name(make_record(rec, "Ab\0cd", 5, 5)), "Ab");
}

}  // namespace
}  // namespace areatag
