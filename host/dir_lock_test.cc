#include "host/dir_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "host/testing/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// flock locks belong to the open file, so a second lock in this process
// stands for another node.
TEST(DirLock, OneHolderAtATime) {
  testing::TempDir d;
  DirLock first;
  ASSERT_TRUE(first.acquire(d.path()));
  EXPECT_EQ(first.path(), d.file(kDirLockName));
  DirLock second;
  EXPECT_FALSE(second.acquire(d.path()));
  EXPECT_EQ(second.error(), EWOULDBLOCK);
  first.release();
  EXPECT_TRUE(second.acquire(d.path()));
  DirLock gone;
  EXPECT_FALSE(gone.acquire(d.file("MISSING")));
}

// A lock file unlinked by the run that let go is not a lock: acquire makes
// a fresh one.
TEST(DirLock, UnlinkedLockFileIsReplaced) {
  testing::TempDir d;
  DirLock old;
  ASSERT_TRUE(old.acquire(d.path()));
  ASSERT_EQ(::unlink(old.path().c_str()), 0);
  DirLock next;
  ASSERT_TRUE(next.acquire(d.path())) << next.error();
  EXPECT_TRUE(fs::exists(d.file(kDirLockName)));
}

TEST(RemoveAbandonedDirectory, OnlyWhenTheLockIsFree) {
  testing::TempDir d;
  // Outside the directories: must survive every removal.
  fs::create_directory(d.file("KEEP"));
  d.write("KEEP/PRECIOUS", "sysop's");

  const std::string dead = d.file("TMP1.$$$");
  fs::create_directories(dead + "/SUB");
  d.write("TMP1.$$$/SAMPLE.QWK.pz0", "half");
  d.write("TMP1.$$$/SUB/X", "x");
  fs::create_directory_symlink(d.file("KEEP"), dead + "/LINK");
  {
    DirLock died;
    ASSERT_TRUE(died.acquire(dead));
  }  // a run that was killed

  const std::string old = d.file("TMP2.$$$");  // an older door's: no lock file at all
  fs::create_directory(old);
  d.write("TMP2.$$$/PERSONAL.NDX", "n");

  const std::string live = d.file("TMP3.$$$");
  fs::create_directory(live);
  d.write("TMP3.$$$/MESSAGES.DAT", "in use");
  DirLock alive;
  ASSERT_TRUE(alive.acquire(live));

  fs::create_directory_symlink(d.file("KEEP"), d.file("TMP4.$$$"));

  EXPECT_EQ(remove_abandoned_directory(dead), Abandoned::kRemoved);
  EXPECT_EQ(remove_abandoned_directory(old), Abandoned::kRemoved);
  EXPECT_EQ(remove_abandoned_directory(live), Abandoned::kInUse);
  EXPECT_EQ(remove_abandoned_directory(d.file("TMP4.$$$")), Abandoned::kFailed);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(d.read("TMP3.$$$/MESSAGES.DAT"), "in use");
  EXPECT_EQ(d.read("KEEP/PRECIOUS"), "sysop's");
  EXPECT_TRUE(fs::is_symlink(d.file("TMP4.$$$")));
}

}  // namespace
}  // namespace host
