/*
 * Checks the DOS wildcard matcher from a table of patterns, and the file helpers against a real
 * temporary directory. The directory test is one running sequence in which later steps use files
 * and directories left by earlier ones, so its order matters. Many lookups deliberately use a case
 * other than the one on disk.
 */
#include "host/fs.h"

#include <gtest/gtest.h>

#include "host/testing/temp_dir.h"

namespace host {
namespace {

TEST(DosMatch, Patterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  } cases[] = {
      {"*.*", "README", true},
      {"*.*", "A.B.C", true},
      {"*", "A.B", true},
      {"*.QWK", "bbs.qwk", true},
      {"*.QWK", "bbs.qwkx", false},
      {"*.", "NOEXT", true},
      {"*.", "X.TXT", false},
      {"BLT-1.?", "BLT-1.5", true},
      {"BLT-1.?", "BLT-1.15", false},
      {"FILE????.TXT", "FILE.TXT", true},
      {"FILE????.TXT", "FILE12345.TXT", false},
      {"SFMSG??.DAT", "SFMSG01.DAT", true},
      {"SFMSG??.DAT", "SFMSG01.IDX", false},
      {"A*Z.DAT", "ABCZ.dat", true},
      {"NAME", "name", true},
      {"NAME", "NAME2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_match(c.pattern, c.name), c.want) << c.pattern << " " << c.name;
}

TEST(Fs, FilesAndDirectories) {
  testing::TempDir d;
  d.write("b.txt", "12345");
  d.write("A.TXT", "1");
  d.write("sub/x", "");
  EXPECT_TRUE(file_exists(d.file("B.TXT")));
  EXPECT_TRUE(file_exists(d.file("SUB")));
  EXPECT_FALSE(file_exists(d.file("C.TXT")));
  EXPECT_TRUE(is_directory(d.file("sub")));
  EXPECT_FALSE(is_directory(d.file("b.txt")));
  EXPECT_EQ(file_size(d.file("B.TXT")), 5);
  EXPECT_FALSE(file_size(d.file("nope")).has_value());
  EXPECT_TRUE(file_mtime(d.file("b.txt")).has_value());

  auto list = list_directory(d.path());
  // The file inside sub is not listed, only sub itself. The assertion ends the test before the
  // indexing below could run past a shorter list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "A.TXT");
  EXPECT_TRUE(list[0].regular);
  EXPECT_EQ(list[1].name, "b.txt");
  EXPECT_EQ(list[1].size, 5);
  EXPECT_TRUE(list[2].directory);
  EXPECT_TRUE(list_directory(d.file("missing")).empty());

  EXPECT_TRUE(make_directory(d.file("NEW")));
  EXPECT_FALSE(make_directory(d.file("NEW")));
  EXPECT_TRUE(rename_file(d.file("B.TXT"), d.file("NEW/C.TXT")));
  EXPECT_TRUE(file_exists(d.file("NEW/C.TXT")));
  // NEW still holds C.TXT, and a directory with entries must be refused; removing the file first
  // lets the same call succeed below.
  EXPECT_FALSE(remove_directory(d.file("NEW")));
  EXPECT_TRUE(remove_file(d.file("new/c.txt")));
  EXPECT_TRUE(remove_directory(d.file("NEW")));
  EXPECT_FALSE(remove_file(d.file("NEW")));
}

TEST(Fs, EnvironmentAndErrors) {
  EXPECT_FALSE(current_directory().empty());
  EXPECT_NE(current_directory().back(), '/');
  // An unset variable reads as an empty string, which is what lets com_line_setting fall back to
  // its default device.
  EXPECT_EQ(env("PELORIN_SURELY_UNSET_VARIABLE"), "");
  EXPECT_FALSE(error_text(ENOENT).empty());
}

}  // namespace
}  // namespace host
