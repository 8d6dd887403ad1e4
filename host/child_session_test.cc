/*
 * Checks the harness that runs a program with its line held by the test. The usual course is to
 * fill in ChildOptions, start, exchange text with read_until and send, then collect the exit code
 * with wait_exit. Small shell scripts play the program, and their exit codes and output show which
 * descriptor went where.
 */
#include "host/testing/child_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "host/testing/temp_dir.h"

namespace host::testing {
namespace {

// The parameter is the kind of line, so each TEST_P below runs once over a socket pair and once
// over a pty.
class ChildSessionTest : public ::testing::TestWithParam<ChildOptions::LineKind> {};

TEST_P(ChildSessionTest, TalksToAProgramAndSeesItsExit) {
  ChildSession s;
  ChildOptions o;
  o.argv = {"/bin/sh", "-c",
            "printf 'Name? '; read name; printf 'Hello %s\\n' \"$name\"; echo oops >&2; "
            "printf '%s' \"$GREETING\"; pwd; exit 3"};
  o.env = {{"GREETING", "hi-there"}};
  TempDir d;
  o.working_dir = d.path();
  o.line = GetParam();
  ASSERT_TRUE(s.start(o)) << s.error();
  EXPECT_TRUE(s.read_until("Name? ", 5000));
  ASSERT_TRUE(s.send("JOHN\n"));
  EXPECT_TRUE(s.read_until("Hello JOHN", 5000));
  EXPECT_TRUE(s.read_until("hi-there", 5000));
  EXPECT_EQ(s.wait_exit(5000), 3);
  // pwd prints no trailing slash, so the last character of the path is cut off before the search.
  EXPECT_NE(s.output().find(d.path().substr(0, d.path().size() - 1)), std::string::npos);
  EXPECT_EQ(s.stderr_output(), "oops\n");
  // A match is not found twice.
  EXPECT_FALSE(s.read_until("Hello JOHN", 50));
}

TEST_P(ChildSessionTest, HangUpReachesTheProgram) {
  ChildSession s;
  ChildOptions o;
  // cat holds the program until its input ends, so exit code 7 proves that closing the line was
  // seen as end of file.
  o.argv = {"/bin/sh", "-c", "echo ready; cat >/dev/null; exit 7"};
  o.line = GetParam();
  ASSERT_TRUE(s.start(o));
  ASSERT_TRUE(s.read_until("ready", 5000));
  s.close_line();
  int code = s.wait_exit(5000);
  // On a pty the hang-up may arrive as SIGHUP.
  EXPECT_TRUE(code == 7 || code == 128 + 1) << code;
}

INSTANTIATE_TEST_SUITE_P(Lines, ChildSessionTest,
                         ::testing::Values(ChildOptions::LineKind::kSocketPair, ChildOptions::LineKind::kPty));

TEST(ChildSession, TimeoutKillsAndExecFailureIs127) {
  ChildSession s;
  ChildOptions o;
  o.argv = {"/bin/sleep", "30"};
  ASSERT_TRUE(s.start(o));
  EXPECT_FALSE(s.read_until("never", 30));
  // Running out of time gives -1, and the program must be gone afterwards rather than left
  // sleeping.
  EXPECT_EQ(s.wait_exit(50), -1);
  EXPECT_FALSE(s.running());

  ChildSession missing;
  o.argv = {"/nonexistent/program"};
  // Starting succeeds even here: the exec fails in the child, so the failure shows only as exit
  // code 127 and a message on stderr.
  ASSERT_TRUE(missing.start(o));
  EXPECT_EQ(missing.wait_exit(5000), 127);
  EXPECT_NE(missing.stderr_output().find("exec failed"), std::string::npos);
}

TEST(ChildSession, StderrOnTheLine) {
  ChildSession s;
  ChildOptions o;
  o.argv = {"/bin/sh", "-c", "echo to-err >&2"};
  o.err = ChildOptions::Stderr::kLine;
  ASSERT_TRUE(s.start(o));
  EXPECT_TRUE(s.read_until("to-err", 5000));
  EXPECT_EQ(s.wait_exit(5000), 0);
  EXPECT_TRUE(s.read_to_eof(1000));
}

TEST(ChildSession, LineAsExtraDescriptor) {
  ChildSession s;
  ChildOptions o;
  o.argv = {"/bin/sh", "-c", "echo on-line >&5; read x <&5; echo \"got $x\" >&5; echo elsewhere"};
  // With the line on descriptor 5, ordinary output no longer goes to the caller; it is collected
  // with stderr, as the last check shows.
  o.line_as_fd = 5;
  ASSERT_TRUE(s.start(o));
  EXPECT_TRUE(s.read_until("on-line", 5000));
  ASSERT_TRUE(s.send("abc\n"));
  EXPECT_TRUE(s.read_until("got abc", 5000));
  EXPECT_EQ(s.wait_exit(5000), 0);
  EXPECT_EQ(s.stderr_output(), "elsewhere\n");
}

TEST(RunProgramCapture, CollectsOutputsAndCode) {
  RunResult r = run_program_capture({"/bin/sh", "-c", "tr a-z A-Z; echo e >&2; exit 4"}, "abc\n");
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out, "ABC\n");
  EXPECT_EQ(r.err, "e\n");
  // A program that ignores a large input does not hurt the test.
  r = run_program_capture({"/bin/true"}, std::string(1 << 20, 'x'));
  EXPECT_EQ(r.exit_code, 0);
  r = run_program_capture({"/bin/sleep", "30"}, {}, {}, {}, 50);
  EXPECT_EQ(r.exit_code, -1);
}

}  // namespace
}  // namespace host::testing
