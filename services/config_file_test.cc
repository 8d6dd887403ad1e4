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
  records::DoorConfig config;
  ASSERT_TRUE(read_config(dir.file("PELORIN.CNF"), doorio::DoorSession{}, config).ok());
  EXPECT_STREQ(records::setting(config, records::kBbsId), "OWL");
  EXPECT_STREQ(records::setting(config, records::kDupCheck), "NO");
  EXPECT_STREQ(records::packer_name(config, 1), "ZIP");
  EXPECT_STREQ(records::packer_name(config, 2), "ZIP (Info-ZIP)");
  EXPECT_STREQ(records::packer_pack_command(config, 1), "PKZIP -A");
  EXPECT_STREQ(records::packer_unpack_command(config, 1), "PKUNZIP -O");
  EXPECT_STREQ(records::packer_name(config, 4), "");
  EXPECT_TRUE(config.loaded);
}

// A call that ended (the carrier lost) while the file is read takes no
// more of its lines.
TEST(ConfigTest, ReadingStopsOnceTheSessionIsEnding) {
  host::testing::TempDir dir;
  dir.write("PELORIN.CNF", "BBSID=OWL\r\n");
  doorio::DoorSession ended;
  ended.ending = 1;
  records::DoorConfig config;
  ASSERT_TRUE(read_config(dir.file("PELORIN.CNF"), ended, config).ok());
  EXPECT_STRNE(records::setting(config, records::kBbsId), "OWL");
}

// The run ends on it (tests/session_test.cc, MissingConfigurationIsFatal);
// reading only says so, with what the fatal exit shows.
TEST(ConfigTest, MissingFileIsAFailure) {
  host::testing::TempDir dir;
  records::DoorConfig config;
  config.loaded = true;  // what an earlier reading left
  const host::Status read = read_config(dir.file("NONE.CNF"), doorio::DoorSession{}, config);
  EXPECT_FALSE(read.ok());
  EXPECT_EQ(read.error(), ENOENT);
  EXPECT_EQ(read.path(), dir.file("NONE.CNF"));
  EXPECT_EQ(read.entry(), 28);
  EXPECT_FALSE(config.loaded);
}

}  // namespace
}  // namespace services
