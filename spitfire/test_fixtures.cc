// BoardDir, the shared fixture of the spitfire tests.
#include "spitfire/test_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "services/report.h"
#include "services/text_table_test_fixture.h"
#include "spitfire/conference_table.h"

namespace spitfire::testing {

// A failed load is recorded but does not stop construction, because ASSERT macros cannot be used
// in a constructor.
BoardDir::BoardDir() {
  EXPECT_TRUE(services::testing::load_numbered_text_table(path()));
  services::set_log_file("");
  services::set_caller_log_path(file("CALLERS.TMP"));
  std::filesystem::create_directories(path() + "work");
  table_->message_base_prefix = path() + "SFMSG";
}

// The body runs before the members are destroyed, so the program-wide log path is cleared while
// dir_ still exists.
BoardDir::~BoardDir() { services::set_caller_log_path(""); }

// Pads to two digits: 7 gives SFMSG07, 12 gives SFMSG12.
std::string BoardDir::base(int n) { return (n < 10 ? "SFMSG0" : "SFMSG") + std::to_string(n); }

void BoardDir::write_base(int n, const std::string& dat, const std::string& ptr, const std::string& idx,
                          const std::string& lmr) const {
  const std::string b = base(n);
  write(b + ".DAT", dat);
  write(b + ".PTR", ptr);
  write(b + ".IDX", idx);
  write(b + ".LMR", lmr);
}

}  // namespace spitfire::testing
