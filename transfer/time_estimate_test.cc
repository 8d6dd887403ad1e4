#include <gtest/gtest.h>

#include "transfer/transfer.h"

namespace transfer {
namespace {

TEST(TimeEstimateTest, TenthsOfAMinute) {
  struct Case {
    int32_t size;
    const char* baud;
    int32_t tenths;
    const char* shown;
  };
  const Case cases[] = {
      {100000, "2400", 73, "7.3"},  // r = 24 * 57 = 1368
      {500, "2400", 0, ".0"},       // below one tenth: no time line
      {2000, "2400", 1, ".1"},      // shown with a leading 0 by the caller
      {1000000, "9600", 182, "18.2"}, {100000, "Local", 0, ".0"},
      {100000, "", 0, ".0"},          {100000, "99", 0, ".0"},  // 99 / 100 = 0: no rate
      {0, "2400", 0, ".0"},
  };
  for (const Case& c : cases) {
    int32_t t = transfer_tenths(c.size, c.baud);
    EXPECT_EQ(t, c.tenths) << c.size << " at " << c.baud;
    EXPECT_EQ(tenths_text(t), c.shown);
  }
  EXPECT_EQ(tenths_text(123), "12.3");
  EXPECT_EQ(tenths_text(5), ".5");
}

}  // namespace
}  // namespace transfer
