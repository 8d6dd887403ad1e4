/*
 * Checks the fixed version texts and that clearing the work directory spares dot files and
 * subdirectories.
 */
#include "session/session_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/testing/temp_dir.h"

namespace session {
namespace {

TEST(SessionStateTest, VersionTextAndProductTag) {
  EXPECT_EQ(std::string(kVersionText), std::string("Pelorin v1.14") + '\xE1' + "3");
  EXPECT_EQ(std::string(kProductTag), "Pelorin ");
  // The tag must stay the first eight characters of the version text.
  EXPECT_EQ(std::string(kVersionText).substr(0, 8), kProductTag);
}

TEST(SessionStateTest, ClearWorkDirDeletesOnlyPlainFiles) {
  host::testing::TempDir dir;
  dir.write("MYBBS.QWK", "q");
  dir.write("MESSAGES.DAT", "m");
  dir.write("noext", "n");
  dir.write(".hidden", "h");
  // A file one level down shows that clearing does not descend into subdirectories.
  dir.write("SUB/INNER.DAT", "i");
  run_state().work_dir = dir.path();
  EXPECT_EQ(work_file("X.DAT"), dir.path() + "X.DAT");
  clear_work_dir();
  // Reset before the checks, so the shared state does not keep pointing at a directory that is
  // removed when the test ends.
  run_state().work_dir.clear();
  namespace fs = std::filesystem;
  EXPECT_FALSE(fs::exists(dir.file("MYBBS.QWK")));
  EXPECT_FALSE(fs::exists(dir.file("MESSAGES.DAT")));
  EXPECT_FALSE(fs::exists(dir.file("noext")));
  EXPECT_TRUE(fs::exists(dir.file(".hidden")));
  EXPECT_TRUE(fs::exists(dir.file("SUB/INNER.DAT")));
}

}  // namespace
}  // namespace session
