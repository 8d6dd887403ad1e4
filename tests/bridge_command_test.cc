// pelorin-bridge as the sysop starts it: what it says when it cannot serve.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/testing/child_session.h"
#include "host/testing/temp_dir.h"
#include "tests/support/door_fixture.h"

namespace tests {
namespace {

// Runs the built bridge once for each case and checks its exit code and the start of its standard
// error: 1 where a folder or port cannot be used, 2 where the command line is incomplete.
TEST(BridgeCommandTest, RefusesToStartWithAClearReason) {
  host::testing::TempDir dir;
  dir.write("file", "x");
  // A port that is taken.
  int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  // The port stays 0 from the zeroed address, so the kernel picks a free one and getsockname below
  // reads back which.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // A listening socket holds the port even against a bind that sets SO_REUSEADDR.
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string busy_port = std::to_string(ntohs(a.sin_port));

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string said;
  };
  // The folder here exists, so in the busy port case the listen address is the only thing at
  // fault.
  const std::string node = dir.path() + "@127.0.0.1:1";
  const Case cases[] = {
      {{"--listen", "127.0.0.1:0", "--node", dir.path() + "missing@127.0.0.1:1"},
       1,
       "pelorin-bridge: exchange folder " + dir.path() + "missing: No such file or directory\n"},
      {{"--listen", "127.0.0.1:0", "--node", dir.path() + "file@127.0.0.1:1"},
       1,
       "pelorin-bridge: exchange folder " + dir.path() + "file: not a directory\n"},
      {{"--listen", "127.0.0.1:" + busy_port, "--node", node},
       1,
       "pelorin-bridge: cannot listen on 127.0.0.1:" + busy_port + ": Address already in use\n"},
      {{"--listen", "127.0.0.1:0"}, 2, "pelorin-bridge: no --node given\nusage: pelorin-bridge --listen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> argv = {build_path("bridge/pelorin-bridge")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = host::testing::run_program_capture(argv);
    EXPECT_EQ(r.exit_code, c.code);
    // A match at position 0 is a prefix test, so the usage text may go on after the part given.
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
  }
  ::close(taken);
}

}  // namespace
}  // namespace tests
