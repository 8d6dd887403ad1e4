/*
 * Exercises the fault seam through real files in a temporary directory, with a FakeEnv installed
 * so that each test arms its own faults. The tests follow the shared budget, the stop and
 * resumption of a writer, the return to the unarmed path, and the parsing of the environment form.
 * The stop is tried in a child process, because SIGSTOP halts the whole process that sends it to
 * itself.
 */
#include "host/write_fault.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/env.h"
#include "host/file.h"
#include "host/testing/fake_env.h"
#include "host/testing/temp_dir.h"

namespace host {
namespace {

class WriteFaultTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  testing::FakeEnv env_;
  // Declared after env_ so that it is built once env_ exists and is destroyed before it.
  ScopedEnv env_installed_{&env_};
};

TEST_F(WriteFaultTest, CoveredFilesShareOneBudgetLikeOneDisk) {
  File a, b, other;
  ASSERT_TRUE(a.open(dir_.file("SFMSG01.DAT"), OpenMode::kCreate));
  ASSERT_TRUE(b.open(dir_.file("sfmsg02.dat"), OpenMode::kCreate));
  ASSERT_TRUE(other.open(dir_.file("USERS.PEL"), OpenMode::kCreate));
  // The suffix covers the first two files, whatever their letter case, and leaves USERS.PEL out.
  env_.write_faults().arm({".DAT", 10, WriteFault::Action::kNoSpace});

  EXPECT_EQ(a.write("123456", 6), 6);
  // The first write used 6 of the 10 bytes, so 4 remain for this one.
  EXPECT_EQ(b.write("abcdef", 6), 4) << "the part within the budget goes in";
  EXPECT_EQ(b.write("x", 1), -1);
  EXPECT_EQ(b.error(), ENOSPC);
  EXPECT_EQ(a.write_at(0, "z", 1), -1) << "rewriting in place counts too";
  EXPECT_EQ(other.write("free", 4), 4) << "a file the fault does not cover";
  // The refused rewrite left the first byte as it was.
  EXPECT_EQ(dir_.read("SFMSG01.DAT"), "123456");
  EXPECT_EQ(dir_.read("sfmsg02.dat"), "abcd");

  env_.write_faults().clear();
  EXPECT_EQ(b.write("ef", 2), 2);
  EXPECT_EQ(dir_.read("sfmsg02.dat"), "abcdef");
}

TEST_F(WriteFaultTest, EmptySuffixCoversEveryFile) {
  env_.write_faults().arm({"", 3, WriteFault::Action::kNoSpace});
  // The write as a whole fails, but the three bytes that fitted stay in the file.
  EXPECT_FALSE(write_file(dir_.file("A"), "abcd"));
  EXPECT_EQ(dir_.read("A"), "abc");
}

// The process stops itself at the fault with the bytes within the budget
// written; continued, it writes the rest and runs on without the fault.
TEST_F(WriteFaultTest, StopHaltsTheWriterAtTheFaultAndContinuesWhole) {
  const std::string path = dir_.file("SFMSG01.PTR");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Armed after the fork, in the child's copy only, so the parent runs without a fault.
    env_.write_faults().arm({"SFMSG01.PTR", 5, WriteFault::Action::kStop});
    bool ok = write_file(path, "0123456789") && write_file(dir_.file("AFTER"), "more");
    // _exit ends the child here, before it can run the remaining tests or remove the directory the
    // parent still reads.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  // WUNTRACED makes the wait return for a stopped child too; without it both processes would wait
  // for each other.
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(dir_.read("SFMSG01.PTR"), "01234");
  kill(pid, SIGCONT);
  // This wait, without WUNTRACED, returns only when the child has ended.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir_.read("SFMSG01.PTR"), "0123456789");
  EXPECT_EQ(dir_.read("AFTER"), "more");
}

// Writes take the unarmed path (no lock, no Env call) again once no fault
// is armed anywhere: after a clear, after a stop, and when the writer
// holding a fault is gone.
TEST_F(WriteFaultTest, UnarmedWritesSkipTheSeamAgain) {
  ASSERT_TRUE(write_file(dir_.file("FIRST"), "x"));  // the environment is read
  EXPECT_FALSE(write_fault_may_apply());
  env_.write_faults().arm({"", 100, WriteFault::Action::kNoSpace});
  EXPECT_TRUE(write_fault_may_apply());
  env_.write_faults().clear();
  EXPECT_FALSE(write_fault_may_apply());
  {
    testing::FakeEnv other;
    other.write_faults().arm({"", 0, WriteFault::Action::kNoSpace});
    // The counter covers every WriteFaults, including one whose Env is not installed, so a write
    // still asks; the installed Env then lets it through.
    EXPECT_TRUE(write_fault_may_apply());
    EXPECT_TRUE(write_file(dir_.file("FREE"), "abc")) << "only the installed Env's fault counts";
  }
  // The other Env went out of scope with its fault still armed, so its destructor must have taken
  // the count back.
  EXPECT_FALSE(write_fault_may_apply());
}

TEST_F(WriteFaultTest, EnvironmentForm) {
  struct Case {
    const char* text;
    bool ok;
    int64_t budget;
    WriteFault::Action action;
    const char* suffix;
  };
  const Case cases[] = {
      {"0:stop:SFMSG01.DAT", true, 0, WriteFault::Action::kStop, "SFMSG01.DAT"},
      {"4096:nospace", true, 4096, WriteFault::Action::kNoSpace, ""},
      {"12:nospace:/tmp/a:b", true, 12, WriteFault::Action::kNoSpace, "/tmp/a:b"},
      {"", false, 0, WriteFault::Action::kNoSpace, ""},
      {"12", false, 0, WriteFault::Action::kNoSpace, ""},
      {"-1:nospace", false, 0, WriteFault::Action::kNoSpace, ""},
      {"1x:nospace", false, 0, WriteFault::Action::kNoSpace, ""},
      {"5:full", false, 0, WriteFault::Action::kNoSpace, ""},
  };
  for (const Case& c : cases) {
    WriteFault f;
    // A wrong verdict ends the test here, before fields that were never filled in are compared.
    ASSERT_EQ(parse_write_fault(c.text, &f), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(f.budget, c.budget) << c.text;
    EXPECT_EQ(f.action, c.action) << c.text;
    EXPECT_EQ(f.path_suffix, c.suffix) << c.text;
  }
}

}  // namespace
}  // namespace host
