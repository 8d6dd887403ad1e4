/*
 * Checks that format_with_number fills in a text holding exactly one integer conversion and
 * returns other texts unchanged, up to a common length limit.
 */
#include "door/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace door {
namespace {

TEST(FormatWithNumber, OneIntegerConversionOnly) {
  const struct {
    const char* format;
    long value;
    const char* expected;
  } cases[] = {
      {"You were on for %d minutes.", 12, "You were on for 12 minutes."},
      {"%5d left", 7, "    7 left"},
      {"%ld messages, 100%% sure", 3, "3 messages, 100% sure"},
      {"%hu", 65, "65"},
      {"No number here", 5, "No number here"},
      {"%s would read a pointer", 5, "%s would read a pointer"},
      {"%d and %d", 5, "%d and %d"},
      {"%*d", 5, "%*d"},
      {"trailing %", 5, "trailing %"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_with_number(c.format, c.value), c.expected) << c.format;
}

// The first text would be 101 characters with its digit, so the cut at 81 removes the number too;
// the second has no conversion and is cut the same way.
TEST(FormatWithNumber, CutToTheFormatBuffer) {
  std::string format(100, 'x');
  format += "%d";
  EXPECT_EQ(format_with_number(format.c_str(), 1), std::string(81, 'x'));
  EXPECT_EQ(format_with_number(std::string(90, 'y').c_str(), 1), std::string(81, 'y'));
}

}  // namespace
}  // namespace door
