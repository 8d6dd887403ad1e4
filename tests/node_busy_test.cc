// One call per node: a door started on a drop file that a live run is
// using tells its caller the node is busy and leaves everything as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

const std::string kBusy = "This node is busy with another call. Please call again later.\r\n";

// Every directory and file below dir, files with their bytes.
std::map<std::string, std::string> tree(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().string();
    out[name] = e.is_regular_file() ? read_file(name) : "<dir>";
  }
  return out;
}

// The second door comes while the first waits at its prompt, as a caller
// or as the node's event, with the work directory configured or made per
// run. It ends with code 1 and the busy text, logs one line, and makes,
// changes or removes nothing else; the first run goes on.
TEST(OneCallPerNode, SecondDoorOnALiveRunsDropFileIsRefused) {
  for (bool configured : {false, true}) {
    for (bool event : {false, true}) {
      SCOPED_TRACE(std::string(configured ? "WORKDIR" : "TMPn.$$$") + (event ? ", event" : ", caller"));
      DoorHome home;
      install_default_home(home);
      if (configured) home.write_config("WORKDIR=" + home.root() + "work/\r\n");
      auto first = start_door(home);
      ASSERT_TRUE(first->read_until(kPrompt, kWaitMs)) << first->output() << first->stderr_output();
      const std::string log = home.gen_dir() + "CALLERS.TMP";
      auto before = tree(home.root());
      const std::string log_before = before[log];

      std::vector<std::string> args = {home.door_sys_path()};
      if (event) args.push_back("EVENT");
      auto second = start_door(home, with_args(args));
      ASSERT_TRUE(second->read_to_eof(kWaitMs));
      EXPECT_EQ(second->wait_exit(kWaitMs), 1) << second->stderr_output();
      EXPECT_NE(strip_ansi(second->output()).find(kBusy), std::string::npos) << second->output();
      EXPECT_EQ(second->output().find(kPrompt), std::string::npos);

      auto after = tree(home.root());
      EXPECT_EQ(after[log], log_before + "    Node busy: JOHN CALLER refused, " + home.door_sys_path() +
                                " is in use by another run\r\n");
      after.erase(log);
      before.erase(log);
      EXPECT_EQ(after, before) << "the busy run touched the node's files";

      quit_door(*first);
    }
  }
}

// The lock goes with its process: after a run killed outright, the next
// door on that drop file runs.
TEST(OneCallPerNode, KilledRunLeavesTheNodeFree) {
  DoorHome home;
  install_default_home(home);
  auto killed = start_door(home);
  ASSERT_TRUE(killed->read_until(kPrompt, kWaitMs)) << killed->output();
  ASSERT_EQ(::kill(killed->pid(), SIGKILL), 0);
  killed->wait_exit(kWaitMs);
  auto next = start_door(home);
  ASSERT_TRUE(next->read_until(kPrompt, kWaitMs)) << next->output() << next->stderr_output();
  EXPECT_EQ(next->output().find(kBusy), std::string::npos);
  quit_door(*next);
}

}  // namespace
}  // namespace tests
