/*
 * Checks that long_field_kludges yields one labelled line per header field longer than 25 bytes,
 * each closed by E3, with one more E3 after the last, and an empty string when every field fits.
 */
#include "qwk/long_fields.h"

#include <gtest/gtest.h>

namespace qwk {
namespace {

TEST(LongFields, KludgeForEveryFieldPastTwentyFive) {
  const std::string n25(25, 'n'), n26(26, 'm'), n30 = "Bartholomew Fitzgerald-Smythes";
  const std::string s40 = "A subject of forty characters, exactly!!";
  struct Case {
    const char* name;
    std::string to, from, subject, kludges;
  } cases[] = {
      {"all fit", n25, n25, n25, ""},
      {"all empty", "", "", "", ""},
      {"addressee only", n26, "Joe", "Hi", "To: " + n26 + "\xE3\xE3"},
      {"sender only, case kept", "All", n30, "Hi", "From: " + n30 + "\xE3\xE3"},
      {"subject only", "All", "Joe", s40, "Subject: " + s40 + "\xE3\xE3"},
      {"a field ends at its first NUL", n25 + std::string(5, '\0'), "Joe", "Hi", ""},
      {"all three in order", n30, n26, s40,
       "To: " + n30 +
           "\xE3"
           "From: " +
           n26 +
           "\xE3"
           "Subject: " +
           s40 + "\xE3\xE3"},
  };
  for (const Case& c : cases) EXPECT_EQ(long_field_kludges(c.to, c.from, c.subject), c.kludges) << c.name;
  // With 30, 30 and 40 bytes the labels, texts and E3 ends add up to 35 + 37 + 50, plus the
  // closing E3: 123, which kMaxKludgeLength must equal.
  EXPECT_EQ(long_field_kludges(std::string(30, 't'), std::string(30, 'f'), std::string(40, 's')).size(),
            kMaxKludgeLength);
}

}  // namespace
}  // namespace qwk
