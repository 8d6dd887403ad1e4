/*
 * Checks packet dates on both sides of the century edge, and stored dates both set and unset.
 */
#include "records/dates.h"

#include <gtest/gtest.h>

#include <string>

namespace records {
namespace {

TEST(PacketDates, FourDigitYear) {
  const struct {
    const char* today;
    const char* line;
  } cases[] = {
      {"03/07/95", "03-07-1995"}, {"12/20/26", "12-20-2026"}, {"01/01/00", "01-01-2000"},
      {"06/30/79", "06-30-2079"}, {"06/30/80", "06-30-1980"},
  };
  for (const auto& c : cases) EXPECT_EQ(packet_date(c.today), c.line) << c.today;
  EXPECT_EQ(yymmdd_value("261220"), 20261220);
  EXPECT_EQ(yymmdd_value("950301"), 19950301);
  // Six characters long, so the digit check, not the length check, turns these down.
  EXPECT_EQ(yymmdd_value(std::string(6, '\0')), 0);
  EXPECT_EQ(yymmdd_value("      "), 0);
}

}  // namespace
}  // namespace records
