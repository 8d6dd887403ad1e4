/*
 * Runs File against real files in a temporary directory that each test makes for itself. The steps
 * inside a test build on one another: the bytes, position or lock left by one step are what the
 * next one checks, so they cannot be reordered freely. Covered are the open modes and name lookup,
 * moving and duplicating, line reading, the three kinds of locking, and the helpers that read or
 * write a file whole.
 */
#include "host/file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "host/clock.h"
#include "host/env.h"
#include "host/testing/fake_env.h"
#include "host/testing/temp_dir.h"

namespace host {
namespace {

TEST(File, OpenModes) {
  testing::TempDir d;
  File f;
  EXPECT_FALSE(f.open(d.file("A.DAT"), OpenMode::kRead));
  EXPECT_EQ(f.error(), ENOENT);
  EXPECT_FALSE(f.open(d.file("A.DAT"), OpenMode::kReadWrite));

  ASSERT_TRUE(f.open(d.file("A.DAT"), OpenMode::kCreateNew));
  EXPECT_TRUE(f.write_all("hello"));
  f.close();
  EXPECT_FALSE(f.open(d.file("A.DAT"), OpenMode::kCreateNew));
  EXPECT_EQ(f.error(), EEXIST);

  // Appending starts after the five bytes already there, without a seek.
  ASSERT_TRUE(f.open(d.file("A.DAT"), OpenMode::kAppend));
  EXPECT_TRUE(f.write_all(" world"));
  f.close();
  EXPECT_EQ(d.read("A.DAT"), "hello world");

  // Case-insensitive lookup finds the existing file.
  ASSERT_TRUE(f.open(d.file("a.dat"), OpenMode::kReadWrite));
  // path() gives the name found on disk, not the spelling that was asked for.
  EXPECT_EQ(f.path(), d.file("A.DAT"));
  EXPECT_EQ(f.size(), 11);
  // Overwrites offsets 6 to 10 in place, so the length stays 11.
  ASSERT_TRUE(f.seek(6));
  EXPECT_TRUE(f.write_all("WORLD"));
  char buf[16] = {};
  ASSERT_TRUE(f.seek(0));
  EXPECT_EQ(f.read(buf, sizeof buf), 11);
  EXPECT_EQ(std::string(buf, 11), "hello WORLD");
  // The read before this one stopped at the end of the file; a read there returns 0, which is not
  // an error.
  EXPECT_EQ(f.read(buf, 4), 0);
  EXPECT_TRUE(f.truncate(5));
  EXPECT_EQ(f.size(), 5);
  // The length through the position, after a positioned write past the end.
  EXPECT_EQ(f.write_at(7, "!", 1), 1);
  // The file was cut to 5 bytes and one byte then went to offset 7, so the length is 8; offsets 5
  // and 6 are a gap that reads as zeros.
  EXPECT_EQ(f.end_offset(), 8);
  f.close();
  EXPECT_EQ(f.end_offset(), -1);

  ASSERT_TRUE(f.open(d.file("A.DAT"), OpenMode::kCreate));
  EXPECT_EQ(f.size(), 0);
  f.close();

  // The system's own open would accept a directory for reading, so File has to refuse it itself.
  EXPECT_FALSE(f.open(d.path(), OpenMode::kRead));
  EXPECT_FALSE(f.is_open());
}

// Every mode refuses a directory, and the creating modes open an existing
// file of another case instead of making a second one.
TEST(File, DirectoriesAndCaseInEveryMode) {
  testing::TempDir d;
  d.write("B.DAT", "abc");
  std::filesystem::create_directory(d.file("SUB"));
  for (OpenMode mode :
       {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreate, OpenMode::kCreateNew, OpenMode::kAppend}) {
    SCOPED_TRACE(static_cast<int>(mode));
    File f;
    EXPECT_FALSE(f.open(d.file("SUB"), mode));
    EXPECT_FALSE(f.is_open());
    // b.dat counts as the existing B.DAT here, so kCreateNew has nothing it could open.
    if (mode == OpenMode::kCreateNew) continue;
    ASSERT_TRUE(f.open(d.file("b.dat"), mode));
    EXPECT_EQ(f.path(), d.file("B.DAT"));
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(d.path())) ++entries;
  EXPECT_EQ(entries, 2);           // B.DAT and SUB, no b.dat beside them
  EXPECT_EQ(d.read("B.DAT"), "");  // kCreate truncated the one file
}

// An exact open takes the name as written: no file of another case is
// found, and a creating mode makes the name given.
TEST(File, ExactLookupUsesThePathAsWritten) {
  testing::TempDir d;
  d.write("B.DAT", "abc");
  File f;
  EXPECT_FALSE(f.open(d.file("b.dat"), OpenMode::kRead, Share::kAllowed, Lookup::kExact));
  EXPECT_EQ(f.error(), ENOENT);
  ASSERT_TRUE(f.open(d.file("B.DAT"), OpenMode::kRead, Share::kAllowed, Lookup::kExact));
  EXPECT_EQ(f.size(), 3);
  // f is still open on B.DAT at this point: opening again must let go of that file and leave its
  // contents alone. The two names can only coexist on a case-sensitive file system.
  ASSERT_TRUE(f.open(d.file("b.dat"), OpenMode::kCreate, Share::kAllowed, Lookup::kExact));
  EXPECT_EQ(f.path(), d.file("b.dat"));
  ASSERT_TRUE(f.write_all("x"));
  f.close();
  EXPECT_EQ(d.read("B.DAT"), "abc");
  EXPECT_TRUE(std::filesystem::exists(d.file("b.dat")));
}

// Goes through both the move constructor and move assignment, the second into an object that was
// itself moved from. The byte written through b reaches X only if the descriptor survived the
// first move.
TEST(File, MoveKeepsTheDescriptor) {
  testing::TempDir d;
  File a;
  ASSERT_TRUE(a.open(d.file("X"), OpenMode::kCreate));
  File b(std::move(a));
  EXPECT_FALSE(a.is_open());  // NOLINT(bugprone-use-after-move): the moved-from file is the point
  EXPECT_TRUE(b.write_all("z"));
  a = std::move(b);
  EXPECT_TRUE(a.is_open());
  a.close();
  EXPECT_EQ(d.read("X"), "z");
}

// The duplicate outlives the original's close and writes into the same
// file; a closed file has nothing to duplicate.
TEST(File, DuplicateWritesTheSameFile) {
  testing::TempDir d;
  d.write("X", "abc");
  File a;
  ASSERT_TRUE(a.open(d.file("x"), OpenMode::kReadWrite));
  File b = a.duplicate();
  ASSERT_TRUE(b.is_open());
  EXPECT_NE(b.fd(), a.fd());
  EXPECT_EQ(b.path(), a.path());
  a.close();
  // The offset is given explicitly, so the result doesn't depend on where a left its position.
  EXPECT_EQ(b.write_at(1, "B", 1), 1);
  b.close();
  EXPECT_EQ(d.read("X"), "aBc");
  File c = a.duplicate();
  EXPECT_FALSE(c.is_open());
  EXPECT_EQ(c.error(), EBADF);
}

TEST(File, ReadLineKeepsLineFeedAndPosition) {
  testing::TempDir d;
  d.write("T.TXT", "one\r\ntwo\nlonger line\nlast");
  File f;
  ASSERT_TRUE(f.open(d.file("T.TXT"), OpenMode::kRead));
  std::string line;
  ASSERT_TRUE(f.read_line(&line, 80));
  EXPECT_EQ(line, "one\r\n");
  // The position must be just past the line feed, 5 bytes in, however much was read to find it.
  // The single-byte read further down relies on the same rule.
  EXPECT_EQ(f.tell(), 5);
  ASSERT_TRUE(f.read_line(&line, 80));
  EXPECT_EQ(line, "two\n");
  // A limit of 6 cuts "longer line" after its sixth character; nothing is dropped, and the next
  // call returns the rest with its line feed.
  ASSERT_TRUE(f.read_line(&line, 6));
  EXPECT_EQ(line, "longer");
  ASSERT_TRUE(f.read_line(&line, 80));
  EXPECT_EQ(line, " line\n");
  char c;
  EXPECT_EQ(f.read(&c, 1), 1);
  EXPECT_EQ(c, 'l');
  // A last line without a line feed still counts as a line. Only the call after it returns false,
  // and it empties the string.
  ASSERT_TRUE(f.read_line(&line, 80));
  EXPECT_EQ(line, "ast");
  EXPECT_FALSE(f.read_line(&line, 80));
  EXPECT_TRUE(line.empty());
}

// Both opens happen in one process, so the refusal must belong to the open file and not to the
// process. Closing a is what frees it for b.
TEST(File, DenyAllRefusesSecondOpen) {
  testing::TempDir d;
  d.write("PCBOARD.SYS", "x");
  File a, b, c;
  ASSERT_TRUE(a.open(d.file("PCBOARD.SYS"), OpenMode::kReadWrite, Share::kDenyAll));
  EXPECT_FALSE(b.open(d.file("PCBOARD.SYS"), OpenMode::kReadWrite, Share::kDenyAll));
  EXPECT_FALSE(b.is_open());
  // A plain open is not refused; a deny-all kCreate must not truncate first.
  EXPECT_FALSE(c.open(d.file("PCBOARD.SYS"), OpenMode::kCreate, Share::kDenyAll));
  EXPECT_EQ(d.read("PCBOARD.SYS"), "x");
  a.close();
  EXPECT_TRUE(b.open(d.file("PCBOARD.SYS"), OpenMode::kReadWrite, Share::kDenyAll));
}

TEST(File, RegionLocksConflictBetweenOpenFiles) {
  testing::TempDir d;
  d.write("B.DAT", std::string(100, 'x'));
  File a, b;
  ASSERT_TRUE(a.open(d.file("B.DAT"), OpenMode::kReadWrite));
  ASSERT_TRUE(b.open(d.file("B.DAT"), OpenMode::kReadWrite));
  // Locks offsets 10 to 19. The request for 15 and 16 overlaps and fails, while 20 to 24 only
  // touches the end and is granted.
  ASSERT_TRUE(a.lock_region(10, 10));
  EXPECT_FALSE(b.lock_region(15, 2));
  EXPECT_TRUE(b.lock_region(20, 5));
  {
    // The timeout must be measured on the installed clock: at least 500 ms have to pass there
    // before the wait gives up.
    FakeClock fake;
    testing::FakeEnv env;
    env.set_clock(&fake);
    ScopedEnv installed(&env);
    int64_t start = fake.monotonic_ms();
    EXPECT_FALSE(b.lock_region_wait(12, 1, 500));
    EXPECT_GE(fake.monotonic_ms() - start, 500);
  }
  EXPECT_TRUE(a.unlock_region(10, 10));
  EXPECT_TRUE(b.lock_region_wait(12, 1, 500));
}

TEST(File, LockExclusiveSerialisesProcesses) {
  testing::TempDir d;
  d.write("USERS.PEL", "");
  File a;
  ASSERT_TRUE(a.open(d.file("USERS.PEL"), OpenMode::kReadWrite));
  ASSERT_TRUE(a.lock_exclusive());
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  // The parent already holds the lock here, so the child must wait. The child reports through its
  // exit code, 2 for a failed open and 3 for a failed lock, and leaves by _exit so that no
  // destructors or test framework code run twice.
  pid_t pid = ::fork();
  if (pid == 0) {
    File b;
    if (!b.open(d.file("USERS.PEL"), OpenMode::kAppend)) _exit(2);
    ::close(pipefd[0]);
    ::write(pipefd[1], "r", 1);  // about to wait for the lock
    if (!b.lock_exclusive()) _exit(3);
    b.write_all("child");
    _exit(0);
  }
  ::close(pipefd[1]);
  char c;
  ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
  ::close(pipefd[0]);
  // The lock is still held while this is written. If it did not keep the child out, "child" could
  // land first and the final text would differ from "parentchild".
  a.seek_end();
  a.write_all("parent");
  a.unlock();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(d.read("USERS.PEL"), "parentchild");
}

TEST(File, WholeFileHelpers) {
  testing::TempDir d;
  // The length is passed because the text contains a zero byte, where a plain C string would end.
  // All five bytes, CR and LF included, must come back unchanged.
  std::string bytes("a\0b\r\n", 5);
  ASSERT_TRUE(write_file(d.file("W"), bytes));
  std::string out;
  ASSERT_TRUE(read_file(d.file("w"), &out));
  EXPECT_EQ(out, bytes);
  EXPECT_FALSE(read_file(d.file("none"), &out));
  // Missing parent directories are not created.
  EXPECT_FALSE(write_file(d.file("no/dir/file"), "x"));
}

}  // namespace
}  // namespace host
