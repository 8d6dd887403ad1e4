/*
 * Builds a small tree in a temporary directory, maps drives C and D onto it through the
 * environment, and checks how DOS and native paths resolve to the names on disk. Expected paths
 * are written relative to the tree's root. The tree holds names that differ only in case, so it
 * needs a case-sensitive file system.
 */
#include "host/path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "host/testing/temp_dir.h"

namespace host {
namespace {

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("SF/MSGS/SFMSG01.DAT", "x");
    dir_.write("Bbs/lower/Mixed.Txt", "y");
    // Three letters are few enough for the lookup to try all eight case forms, two of which exist,
    // so the match is ambiguous.
    dir_.write("dup/ABC", "1");
    dir_.write("dup/abc", "2");
    // Eight letters exceed the probing limit, so this pair tests the same ambiguity through the
    // directory scan.
    dir_.write("dup/LONGNAME", "3");
    dir_.write("dup/longname", "4");
    // Digits do not count towards the limit: this name has three letters and is probed.
    dir_.write("SF/MSGS/007.Ndx", "z");
    root_ = dir_.path();
    // Drops the trailing slash so that expected paths can be appended as "/SF/...". Drive D is
    // mapped with the slash to show that both forms give the same result.
    root_.pop_back();
    ::setenv("PELORIN_DRIVE_C", root_.c_str(), 1);
    ::setenv("PELORIN_DRIVE_D", (root_ + "/").c_str(), 1);
    ::unsetenv("PELORIN_DRIVE_Q");
  }
  void TearDown() override {
    ::unsetenv("PELORIN_DRIVE_C");
    ::unsetenv("PELORIN_DRIVE_D");
  }
  testing::TempDir dir_;
  std::string root_;
};

TEST_F(PathTest, DosPathsMapThroughDriveVariables) {
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"C:\\SF\\MSGS\\SFMSG01.DAT", "/SF/MSGS/SFMSG01.DAT"},
      {"c:\\sf\\msgs\\sfmsg01.dat", "/SF/MSGS/SFMSG01.DAT"},
      {"D:\\SF\\MSGS\\", "/SF/MSGS/"},
      {"\\SF\\MSGS\\SFMSG01.DAT", "/SF/MSGS/SFMSG01.DAT"},
      {"C:\\BBS\\LOWER\\MIXED.TXT", "/Bbs/lower/Mixed.Txt"},
      // Missing elements stay as written after the last one found.
      {"C:\\SF\\MSGS\\NEW.DAT", "/SF/MSGS/NEW.DAT"},
      {"C:\\NOPE\\SF\\X", "/NOPE/SF/X"},
      // Two names that differ only in case: no unique match.
      {"C:\\DUP\\Abc", "/dup/Abc"},
      {"C:\\DUP\\abc", "/dup/abc"},
      {"C:\\dup\\Abc", "/dup/Abc"},
      {"C:\\dup\\LongName", "/dup/LongName"},
      // The directory exists as written, the file only in another case: a
      // file about to be made is the one already there.
      {"C:\\SF\\MSGS\\sfmsg01.dat", "/SF/MSGS/SFMSG01.DAT"},
      {"C:\\SF\\MSGS\\007.NDX", "/SF/MSGS/007.Ndx"},
      {"C:\\SF\\MSGS\\008.NDX", "/SF/MSGS/008.NDX"},
      {"C:\\SF\\MSGS\\SFMSG01.DAT\\X", "/SF/MSGS/SFMSG01.DAT/X"},
  };
  for (const auto& c : cases) {
    auto got = resolve_path(c.in);
    ASSERT_TRUE(got.has_value()) << c.in;
    EXPECT_EQ(*got, root_ + c.want) << c.in;
  }
}

TEST_F(PathTest, UnmappedDriveDoesNotResolve) {
  EXPECT_FALSE(resolve_path("Q:\\X.DAT").has_value());
  std::string missing = resolve_or_missing("Q:\\X.DAT");
  // The whole result is "/dev/null/unmapped-drive/Q//X.DAT", which cannot exist because /dev/null
  // is not a directory.
  EXPECT_NE(missing.find("/dev/null/"), std::string::npos);
  ::unsetenv("PELORIN_DRIVE_C");
  // A path with a leading backslash uses drive C, so removing that mapping makes it unresolvable
  // too.
  EXPECT_FALSE(resolve_path("\\SF\\X.DAT").has_value());
}

TEST_F(PathTest, NativePathsKeepTheirFormAndFindCase) {
  EXPECT_EQ(*resolve_path(root_ + "/SF/MSGS/"), root_ + "/SF/MSGS/");
  // Both directories are in the wrong case, which forces the lookup to go element by element.
  EXPECT_EQ(*resolve_path(root_ + "/bbs/LOWER/mixed.txt"), root_ + "/Bbs/lower/Mixed.Txt");
  EXPECT_EQ(*resolve_path("relative/NAME.DAT"), "relative/NAME.DAT");
  EXPECT_EQ(*resolve_path(""), "");
}

TEST(JoinPath, AddsOneSeparator) {
  EXPECT_EQ(join_path("/a/", "b"), "/a/b");
  EXPECT_EQ(join_path("/a", "b"), "/a/b");
  // An empty directory must add no slash, or a relative name would become an absolute one.
  EXPECT_EQ(join_path("", "b"), "b");
}

}  // namespace
}  // namespace host
