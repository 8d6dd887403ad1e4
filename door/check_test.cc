/*
 * Checks the value-only parts of --check, the splitting of its arguments and the wording and exit
 * code of findings, without running a check on any setup.
 */
#include "door/check.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// The drop path must keep its spelling while a configuration name comes back in capitals. A second
// argument without ".CNF" is passed over, so NODE2.CFG leaves the default name standing.
TEST(CheckArgumentsTest, DropFileAndConfigurationAsStartUpTakesThem) {
  struct Case {
    std::vector<const char*> args;
    std::string drop, config;
  } cases[] = {
      {{}, "", "PELORIN.CNF"},
      {{"/bbs/DOOR.SYS"}, "/bbs/DOOR.SYS", "PELORIN.CNF"},
      {{"/bbs/DOOR.SYS", "node2.cnf"}, "/bbs/DOOR.SYS", "NODE2.CNF"},
      {{"/bbs/DOOR.SYS", "NODE2.CFG"}, "/bbs/DOOR.SYS", "PELORIN.CNF"},
      {{"node2.cnf"}, "", "NODE2.CNF"},  // alone, a .CNF is the configuration
  };
  for (const Case& c : cases) {
    const CheckRequest r = parse_check_arguments(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(r.drop_path, c.drop) << c.args.size();
    EXPECT_EQ(r.config_path, c.config) << c.args.size();
  }
}

TEST(CheckFormatTest, BothPathsShownOnceWhenTheyDiffer) {
  // An empty disk path beside a door path prints as "(not found)"; equal paths print once, and two
  // empty ones leave no path at all.
  Finding f{Verdict::kProblem, "LOCALDIR", "Q:\\QWK\\", "", "drive Q: is not mapped"};
  EXPECT_EQ(format_finding(f), "PROBLEM  LOCALDIR: Q:\\QWK\\ -> (not found): drive Q: is not mapped");
  f = {Verdict::kOk, "WORKDIR", "/srv/work/", "/srv/work/", "present, writable"};
  EXPECT_EQ(format_finding(f), "ok       WORKDIR: /srv/work/: present, writable");
  f = {Verdict::kNote, "drop file", "", "", "none named"};
  EXPECT_EQ(format_finding(f), "note     drop file: none named");
  EXPECT_EQ(check_exit_code({f}), 0);
  // One problem is enough for 1, whatever stands beside it.
  EXPECT_EQ(check_exit_code({f, Finding{Verdict::kProblem, "x", "", "", ""}}), 1);
}

}  // namespace
}  // namespace door
