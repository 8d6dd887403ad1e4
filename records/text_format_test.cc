/*
 * Pins down when an entry is used as a printf format and when it comes back unchanged. Table rows
 * pair a format with its expected text, and the streamed format names the row that failed. A
 * separate test covers the length limit.
 */
#include "records/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace records {
namespace {

// The first four rows are formatted: %% does not count as a conversion, and the h of %hu gives way
// to l. The others fall back to the entry itself.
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

TEST(FormatWithNumber, CutToTheFormatBuffer) {
  std::string format(100, 'x');
  format += "%d";
  // Here snprintf does the cutting; the y row has no conversion, so the fallback path must cut to
  // the same 81.
  EXPECT_EQ(format_with_number(format.c_str(), 1), std::string(81, 'x'));
  EXPECT_EQ(format_with_number(std::string(90, 'y').c_str(), 1), std::string(81, 'y'));
}

// The out-of-memory line gives two numbers; an edited entry with any other
// conversion is shown as it stands instead of reading arguments that are
// not there.
TEST(TextFormat, TwoNumbersOnlyWithExactlyTwoConversions) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"Asked %ld, free %ld.", "Asked 65536, free 12."},
      {"Asked %d, free %u.", "Asked 65536, free 12."},
      {"Asked %ld.", "Asked %ld."},
      {"Asked %s, free %ld.", "Asked %s, free %ld."},
      {"%ld %ld %ld", "%ld %ld %ld"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_with_numbers(c.format, 65536, 12), c.expected) << c.format;
}

}  // namespace
}  // namespace records
