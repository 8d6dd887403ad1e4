#include "services/config_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "doorio/doorio.h"
#include "host/testing/temp_dir.h"

namespace services {
namespace {

TEST(ConfigTest, ReadConfigFromFile) {
  host::testing::TempDir dir;
  dir.write("PELORIN.CNF", "; sample\r\nBBSID=OWL\r\nPACK2=ZIP (Info-ZIP)\r\nDUPCHECK=No");
  ASSERT_TRUE(read_config(dir.file("PELORIN.CNF"), doorio::DoorSession{}).ok());
  EXPECT_STREQ(setting(records::kBbsId), "OWL");
  EXPECT_STREQ(setting(records::kDupCheck), "NO");
  EXPECT_STREQ(packer_name(1), "ZIP");
  EXPECT_STREQ(packer_name(2), "ZIP (Info-ZIP)");
  EXPECT_STREQ(packer_pack_command(1), "PKZIP -A");
  EXPECT_STREQ(packer_unpack_command(1), "PKUNZIP -O");
  EXPECT_STREQ(packer_name(4), "");
  EXPECT_TRUE(config().loaded);
  records::config_defaults(config());
}

// A call that ended (the carrier lost) while the file is read takes no
// more of its lines.
TEST(ConfigTest, ReadingStopsOnceTheSessionIsEnding) {
  host::testing::TempDir dir;
  dir.write("PELORIN.CNF", "BBSID=OWL\r\n");
  doorio::DoorSession ended;
  ended.ending = 1;
  ASSERT_TRUE(read_config(dir.file("PELORIN.CNF"), ended).ok());
  EXPECT_STRNE(setting(records::kBbsId), "OWL");
  records::config_defaults(config());
}

// The run ends on it (tests/session_test.cc, MissingConfigurationIsFatal);
// reading only says so, with what the fatal exit shows.
TEST(ConfigTest, MissingFileIsAFailure) {
  host::testing::TempDir dir;
  const host::Status read = read_config(dir.file("NONE.CNF"), doorio::DoorSession{});
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.error(), ENOENT);
  EXPECT_EQ(read.path(), dir.file("NONE.CNF"));
  EXPECT_EQ(read.entry(), 28);
  EXPECT_FALSE(config().loaded);
  records::config_defaults(config());
}

}  // namespace
}  // namespace services
