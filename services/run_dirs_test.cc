/*
 * Checks the product-name constants against each other, and clear_work_dir against real files in a
 * temporary directory.
 */
#include "services/run_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/testing/temp_dir.h"
#include "records/run_state.h"

namespace services {
namespace {

TEST(SessionStateTest, VersionTextAndProductTag) {
  // The byte is added as a char of its own: written as "\xE13", the 3 would be read as another hex
  // digit.
  EXPECT_EQ(std::string(records::kVersionText), std::string("Pelorin v1.14") + '\xE1' + "3");
  EXPECT_EQ(std::string(records::kProductTag), "Pelorin ");
  EXPECT_EQ(std::string(records::kVersionText).substr(0, 8), records::kProductTag);
}

// Whatever an unpacker wrote goes, hidden names and folders too; the run's
// lock and the sysop's entries found before the run stay.
TEST(SessionStateTest, ClearWorkDirEmptiesAllButTheLockAndTheKeptEntries) {
  // SYSOP/NOTES shows that keeping a folder by its top name keeps what is inside.
  const struct {
    const char* path;
    bool stays;
  } entries[] = {
      {"MYBBS.QWK", false}, {"noext", false},       {".hidden", false},    {"SUB/INNER.DAT", false},
      {"SUB/.deep", false}, {".PELORIN.LCK", true}, {"SYSOP/NOTES", true}, {".profile", true},
  };
  host::testing::TempDir dir;
  for (const auto& e : entries) dir.write(e.path, "x");
  records::RunState run;
  run.work_dir = dir.path();
  run.work_dir_kept = {"SYSOP", ".profile"};
  EXPECT_EQ(work_file(run, "X.DAT"), dir.path() + "X.DAT");
  clear_work_dir(run);
  for (const auto& e : entries) EXPECT_EQ(std::filesystem::exists(dir.file(e.path)), e.stays) << e.path;
  // The loop looks at files only, so an emptied SUB left behind would pass it.
  EXPECT_FALSE(std::filesystem::exists(dir.file("SUB")));
}

}  // namespace
}  // namespace services
