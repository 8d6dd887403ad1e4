// The caller's screen views watch the session they were handed: a step they
// show stops when that call ends, whatever the line driver's own record says.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/packet_view.h"
#include "door/posting_view.h"
#include "door/scan_view.h"
#include "doorio/doorio.h"
#include "host/screen.h"

namespace door {
namespace {

TEST(ScreenViews, StopWhenTheSessionTheyWereHandedEnds) {
  host::Screen screen;
  const struct {
    std::string view;
    std::function<bool(const doorio::DoorSession&)> stopping;
  } kViews[] = {
      {"scan", [](const doorio::DoorSession& s) { return ScreenScanView(s).stopping(); }},
      {"packet", [&screen](const doorio::DoorSession& s) { return ScreenPacketView(s, screen).stopping(); }},
      {"posting", [&screen](const doorio::DoorSession& s) { return ScreenPostingView(s, screen).stopping(); }},
  };
  ASSERT_FALSE(doorio::door_records().session.ending);
  for (const auto& v : kViews) {
    doorio::DoorSession session;
    EXPECT_FALSE(v.stopping(session)) << v.view;
    session.ending = 1;
    EXPECT_TRUE(v.stopping(session)) << v.view;
  }
}

}  // namespace
}  // namespace door
