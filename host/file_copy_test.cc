#include "host/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/testing/temp_dir.h"

namespace host {
namespace {

std::string pattern(size_t n) {
  std::string s;
  // The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, byte 256 is 7936 + 1,
  // which is 1 as a char. A block copied twice or out of place therefore shows.
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 31 + i / 251));
  return s;
}

// The kernel copy between files and the buffered one where the kernel will
// not (a pipe), both from the source's present position to its end.
TEST(CopyContents, FromThePositionToTheEnd) {
  testing::TempDir d;
  const std::string bytes = pattern(300000);
  d.write("SRC", bytes);
  for (bool pipe_source : {false, true}) {
    SCOPED_TRACE(pipe_source ? "pipe" : "file");
    File from;
    int fds[2] = {-1, -1};
    std::string expected = bytes.substr(1000);
    if (pipe_source) {
      ASSERT_EQ(::pipe(fds), 0);
      // Opened before fds[0] is closed, since the /dev/fd name lives only as long as that
      // descriptor.
      ASSERT_TRUE(from.open("/dev/fd/" + std::to_string(fds[0]), OpenMode::kRead));
      ::close(fds[0]);
      expected = "through a pipe";
      // These few bytes fit the pipe's buffer, so the write returns with nobody reading yet.
      // Closing the write end afterwards gives the copy its end of file.
      ASSERT_EQ(::write(fds[1], expected.data(), expected.size()), static_cast<ssize_t>(expected.size()));
      ::close(fds[1]);
    } else {
      ASSERT_TRUE(from.open(d.file("SRC"), OpenMode::kRead));
      ASSERT_TRUE(from.seek(1000));
    }
    File to;
    ASSERT_TRUE(to.open(d.file("DST"), OpenMode::kCreate));
    // Starts true, so the check below passes only when copy_contents clears it.
    bool write_failed = true;
    EXPECT_EQ(copy_contents(from, to, &write_failed), 0);
    EXPECT_FALSE(write_failed);
    to.close();
    EXPECT_EQ(d.read("DST"), expected);
  }
}

TEST(RenameIntoPlace, ReplacesOnlyWhenAsked) {
  testing::TempDir d;
  d.write("NEW", "new");
  d.write("OLD", "old");
  EXPECT_EQ(rename_into_place(d.file("NEW"), d.file("OLD"), false), EEXIST);
  EXPECT_EQ(d.read("NEW"), "new");
  EXPECT_EQ(d.read("OLD"), "old");
  EXPECT_EQ(rename_into_place(d.file("NEW"), d.file("FREE"), false), 0);
  EXPECT_EQ(d.read("FREE"), "new");
  EXPECT_EQ(rename_into_place(d.file("FREE"), d.file("OLD"), true), 0);
  EXPECT_EQ(d.read("OLD"), "new");
  // FREE was renamed away just above, so the source is missing.
  EXPECT_EQ(rename_into_place(d.file("FREE"), d.file("X"), true), ENOENT);
}


struct stat stat_of(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// What a directory holds, dot names too.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LinkIntoPlace, OneFileUnderTwoNamesNothingElseLeft) {
  testing::TempDir d;
  d.write("WORK.QWK", "new packet");
  d.write("HOME.QWK", "old packet");
  d.write("TAKEN.QWK", "kept");
  // Replacing: the new name is the same file, the old one is gone.
  EXPECT_EQ(link_into_place(d.file("WORK.QWK"), d.file("HOME.QWK"), true), 0);
  EXPECT_EQ(stat_of(d.file("HOME.QWK")).st_ino, stat_of(d.file("WORK.QWK")).st_ino);
  EXPECT_EQ(d.read("HOME.QWK"), "new packet");
  // Again onto a name that is already that file: nothing changes, and no
  // temporary name stays behind.
  EXPECT_EQ(link_into_place(d.file("WORK.QWK"), d.file("HOME.QWK"), true), 0);
  // Not replacing: a taken name is refused and untouched; a free one is linked.
  EXPECT_EQ(link_into_place(d.file("WORK.QWK"), d.file("TAKEN.QWK"), false), EEXIST);
  EXPECT_EQ(d.read("TAKEN.QWK"), "kept");
  EXPECT_EQ(link_into_place(d.file("WORK.QWK"), d.file("FREE.QWK"), false), 0);
  EXPECT_EQ(stat_of(d.file("FREE.QWK")).st_nlink, 3u);
  EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"FREE.QWK", "HOME.QWK", "TAKEN.QWK", "WORK.QWK"}));
  EXPECT_EQ(link_into_place(d.file("MISSING"), d.file("HOME.QWK"), true), ENOENT);
  EXPECT_EQ(d.read("HOME.QWK"), "new packet");
}

TEST(ModeFits, TheModeACopyWouldGet) {
  testing::TempDir d;
  d.write("F", "x");
  const mode_t mask = ::umask(022);
  const struct {
    mode_t file_mode, umask;
    Access access;
    bool fits;
  } cases[] = {
      {0600, 022, Access::kOwnerOnly, true},  {0644, 022, Access::kOwnerOnly, false},
      {0644, 022, Access::kDefault, true},    {0600, 022, Access::kDefault, false},
      {0600, 077, Access::kDefault, true},    {0640, 027, Access::kDefault, true},
      {0604, 077, Access::kOwnerOnly, false}, {0700, 077, Access::kOwnerOnly, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.file_mode) + " umask " + std::to_string(c.umask));
    ASSERT_EQ(::chmod(d.file("F").c_str(), c.file_mode), 0);
    ::umask(c.umask);
    EXPECT_EQ(mode_fits(d.file("F"), c.access), c.fits);
  }
  ::umask(mask);
  EXPECT_FALSE(mode_fits(d.path(), Access::kDefault)) << "a directory";
  EXPECT_FALSE(mode_fits(d.file("MISSING"), Access::kOwnerOnly));
}

TEST(CreateBeside, HiddenNameInTheTargetsDirectory) {
  testing::TempDir d;
  ASSERT_EQ(::mkdir(d.file("SUB").c_str(), 0777), 0);
  for (Access access : {Access::kDefault, Access::kOwnerOnly}) {
    File f;
    std::string temp;
    ASSERT_EQ(create_beside(d.file("SUB/PACKET.QWK"), access, &f, &temp), 0);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(temp.rfind(d.file("SUB/.PACKET.QWK."), 0), 0u) << temp;
    EXPECT_TRUE(is_temporary_name(temp.substr(temp.rfind('/') + 1)));
    struct stat st;
    ASSERT_EQ(::fstat(f.fd(), &st), 0);
    if (access == Access::kOwnerOnly) {
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A second one beside it gets a name of its own.
    File g;
    std::string other;
    // In the first round the name with counter 0 is taken, so EEXIST moves create_beside on to 1.
    ASSERT_EQ(create_beside(d.file("SUB/PACKET.QWK"), access, &g, &other), 0);
    EXPECT_NE(other, temp);
  }
  File f;
  std::string temp;
  EXPECT_EQ(create_beside(d.file("MISSING/PACKET.QWK"), Access::kDefault, &f, &temp), ENOENT);
  EXPECT_FALSE(is_temporary_name("PACKET.QWK"));
  EXPECT_FALSE(is_temporary_name(".PELORIN.LCK"));
}

// A process id that was in use and is no more: a child that has exited
// and been reaped.
pid_t dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// What a killed copy left goes; the temporary of a live process, and every
// name that is not a temporary's, stays.
TEST(RemoveDeadTemporaries, OnlyThoseOfProcessesThatAreGone) {
  testing::TempDir d;
  const std::string dead = std::to_string(dead_pid());
  const std::string self = std::to_string(::getpid());
  const struct {
    std::string name;
    long owner;  // -1: the dead child
    bool removed;
  } cases[] = {
      {".SAMPLE.QWK." + dead + ".0.part", -1, true},
      {".SAMPLE.QWK.REP." + dead + ".17.part", -1, true},  // dots in the target's name
      {".SAMPLE.QWK." + self + ".0.part", ::getpid(), false},
      {".SAMPLE.QWK.1.0.part", 1, false},  // init is always alive
      {".SAMPLE.QWK." + dead + ".part", 0, false},
      {"." + dead + ".0.part", 0, false},  // no target name
      {".SAMPLE.QWK.x" + dead + ".0.part", 0, false},
      {"SAMPLE.QWK." + dead + ".0.part", 0, false},
      {".SAMPLE.QWK." + dead + ".0.prt", 0, false},
      {".PELORIN.LCK", 0, false},
  };
  for (const auto& c : cases) {
    d.write(c.name, "part of a packet");
    EXPECT_EQ(temporary_owner(c.name), c.owner < 0 ? std::stol(dead) : c.owner) << c.name;
  }
  ASSERT_EQ(::mkdir(d.file("." + std::string("DIR.") + dead + ".0.part").c_str(), 0777), 0);
  EXPECT_EQ(remove_dead_temporaries(d.path()), 2);
  for (const auto& c : cases) EXPECT_NE(std::filesystem::exists(d.file(c.name)), c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::is_directory(d.file(".DIR." + dead + ".0.part"))) << "only files go";
  EXPECT_EQ(remove_dead_temporaries(d.file("MISSING")), 0);
}

}  // namespace
}  // namespace host
