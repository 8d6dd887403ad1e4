/*
 * Checks how the door's command line is split and how a NETLIST line yields its conference number,
 * with tables of inputs and expected results that need no files or open door.
 */
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace door {
namespace {

// One command line, without the program name, and what it must set; the drop path has no field
// because it must always equal args[0].
struct LineCase {
  std::vector<const char*> args;
  const char* config_path;
  bool multi_node;
  bool event_mode;
};

// The rows fix the edges of two loose matches. ".CNF" counts anywhere in the second argument, so
// x.cnf.bak is taken; EVENT is compared over five characters, so "Eventually" passes and "EVEN"
// does not.
TEST(CommandLine, ChoosesConfigurationAndEvent) {
  const LineCase cases[] = {
      {{"C:\\BBS\\DOOR.SYS"}, "PELORIN.CNF", false, false},
      {{"event\\door.sys"}, "PELORIN.CNF", false, true},  // the single argument is also the last
      {{"DOOR.SYS", "node2.cnf"}, "NODE2.CNF", true, false},
      {{"DOOR.SYS", "NODE2.CFG"}, "PELORIN.CNF", false, false},
      {{"DOOR.SYS", "/bbs/x.cnf.bak"}, "/BBS/X.CNF.BAK", true, false},
      {{"DOOR.SYS", "EVENT"}, "PELORIN.CNF", false, true},
      {{"DOOR.SYS", "node2.cnf", "Eventually"}, "NODE2.CNF", true, true},
      {{"DOOR.SYS", "node2.cnf", "EVEN"}, "NODE2.CNF", true, false},
  };
  for (const auto& c : cases) {
    CommandLine line;
    ASSERT_TRUE(parse_command_line(static_cast<int>(c.args.size()), c.args.data(), &line)) << c.args[0];
    EXPECT_EQ(line.drop_path, c.args[0]);
    EXPECT_EQ(line.config_path, c.config_path) << c.args.back();
    EXPECT_EQ(line.multi_node, c.multi_node) << c.args.back();
    EXPECT_EQ(line.event_mode, c.event_mode) << c.args.back();
  }
}

TEST(CommandLine, NoArgumentIsRefused) {
  CommandLine line;
  // The null array is allowed because the count is tested before args is read.
  EXPECT_FALSE(parse_command_line(0, nullptr, &line));
}

// The row of nines stops at its third digit, when 999 passes 255, so its length cannot overflow
// the value.
TEST(NetlistConference, OnlyConferencesOfTheTable) {
  const struct {
    const char* line;
    int conference;
  } cases[] = {
      {"1", 1},    {"255", 255},  {"256", 0}, {"0", 0},   {"-3", 0},
      {" 12", 12}, {"7 news", 7}, {"", 0},    {"abc", 0}, {"99999999999999999999", 0},
      {"+4", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(netlist_conference(c.line), c.conference) << c.line;
}

}  // namespace
}  // namespace door
