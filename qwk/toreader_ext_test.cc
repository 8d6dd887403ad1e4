/*
 * Compares the text built for small area lists with the exact expected bytes, line ends included.
 */
#include "qwk/toreader_ext.h"

#include <gtest/gtest.h>

#include <vector>

namespace qwk {
namespace {

// The first row sets every flag and still expects nothing, since scan mode 0 alone leaves an area
// out. The last row shows that such a gap does not disturb the order.
TEST(ToReaderExt, OneLinePerSelectedArea) {
  struct Case {
    const char* name;
    std::vector<ToReaderArea> areas;
    std::string text;
  } cases[] = {
      {"nothing selected", {{1, 0, true, true, true}}, ""},
      {"all, local, public and private", {{1, 1, false, false, false}}, "AREA 1 aLX\r\n"},
      {"to the caller, echoed", {{12, 2, false, true, false}}, "AREA 12 pEX\r\n"},
      {"to the caller and All, public only", {{7, 3, false, false, true}}, "AREA 7 gLO\r\n"},
      {"forced comes before the kind", {{255, 1, true, true, true}}, "AREA 255 aFEO\r\n"},
      {"unselected areas between are left out",
       {{1, 1, true, false, false}, {2, 0, false, false, false}, {3, 3, false, true, false}},
       "AREA 1 aFLX\r\nAREA 3 gEX\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(toreader_text(c.areas), c.text) << c.name;
}

}  // namespace
}  // namespace qwk
