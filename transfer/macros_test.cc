/*
 * Checks how macros in a protocol command line are expanded, both as one line of text and as an
 * argument list, and which rate text is chosen for %B%. Both expansions rest on the same split
 * into the command's own text and replaced text, so the tables feed them values that hold blanks,
 * shell syntax, macro look-alikes or nothing. The functions are called directly with literal
 * values, and no protocol program is run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "records/config.h"
#include "records/run_state.h"
#include "transfer/transfer.h"

namespace transfer {
namespace {

// Ends in a slash on purpose: %D% drops it, so "%D%/x" gives "/srv/door/work/x" with a single
// slash.
constexpr char kWorkDir[] = "/srv/door/work/";

class MacrosTest : public ::testing::Test {};

// A second %F% stays as typed, and "%B" without its closing percent sign is no macro.
TEST_F(MacrosTest, ExpandsFirstOccurrenceOfEachInOrder) {
  struct Case {
    const char* command;
    const char* expected;
  };
  const Case cases[] = {
      {"DSZ port %P% sz %F%", "DSZ port 2 sz /srv/door/work/MYBBS.QWK"},
      {"sz -b %B% %F% %F%", "sz -b 2400 /srv/door/work/MYBBS.QWK %F%"},
      {"rz -w %D%", "rz -w /srv/door/work"},
      {"%D%/x %B%%P%", "/srv/door/work/x 24002"},
      {"no macros here", "no macros here"},
      {"%B", "%B"},
  };
  for (const Case& c : cases) {
    std::string command = c.command;
    expand_macros(&command, {"2400", "2", "/srv/door/work/MYBBS.QWK", kWorkDir});
    EXPECT_EQ(command, c.expected) << c.command;
  }
}

TEST_F(MacrosTest, ReplacementsAreNeverSearchedAgain) {
  // A rate that looks like a macro stays as it came.
  std::string command = "prog %B% %P%";
  // %B% is replaced before %P% is looked for, so the inserted "%P%" is already in the line by
  // then. Its piece is marked as replaced and skipped, and the port goes to the command's own %P%.
  expand_macros(&command, {"%P%", "1", "F", kWorkDir});
  EXPECT_EQ(command, "prog %P% 1");
}

// An empty rate leaves the current word open, so "-w%B%x" becomes "-wx".
TEST_F(MacrosTest, ArgumentWordsKeepReplacementsWhole) {
  using Words = std::vector<std::string>;
  struct Case {
    const char* command;
    const char* rate;
    const char* file;
    Words expected;
  };
  const Case cases[] = {
      {"sz -q %F%", "2400", "/w/MYBBS.QWK", Words{"sz", "-q", "/w/MYBBS.QWK"}},
      // A file name with blanks or shell syntax is one argument, as it stands.
      {"sz %F%", "2400", "/w/a b;rm -rf x|$(y)", Words{"sz", "/w/a b;rm -rf x|$(y)"}},
      {"dsz port %P% speed %B% sz %F%", "24 00", "F", Words{"dsz", "port", "1", "speed", "24 00", "sz", "F"}},
      // Runs of blanks separate words; an empty replacement adds nothing.
      {"  sz   -b %B%  %F% ", "", "F", Words{"sz", "-b", "F"}},
      {"sz -w%B%x", "", "F", Words{"sz", "-wx"}},
      {"sz --dir=%D%", "", "F", Words{"sz", "--dir=/srv/door/work"}},
      // The program and ten arguments fit; one more does not run at all.
      {"p 1 2 3 4 5 6 7 8 9 10", "", "F", Words{"p", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"p 1 2 3 4 5 6 7 8 9 10 11", "", "F", Words{}},
      {"   ", "", "F", Words{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_arguments(c.command, {c.rate, "1", c.file, kWorkDir}), c.expected) << c.command;
  }
}

// The whole value must match, so "DTEX" falls back to the baud text, as does a configuration
// without a SPEED line.
TEST_F(MacrosTest, RateFollowsSpeedSetting) {
  doorio::DoorSession s;
  std::snprintf(s.baud_text, sizeof s.baud_text, "2400");
  std::snprintf(s.dte_text, sizeof s.dte_text, "38400");
  const std::pair<const char*, const char*> cases[] = {{"", "2400"},
                                                       {"SPEED=DTE\n", "38400"},
                                                       {"SPEED=dte\n", "38400"},
                                                       {"SPEED=DTEX\n", "2400"},
                                                       {"SPEED=19200\n", "2400"}};
  for (const auto& [config_text, rate] : cases) {
    records::DoorConfig config;
    records::config_defaults(config);
    records::parse_config_text(config, config_text);
    EXPECT_EQ(macro_rate(s, config), rate) << config_text;
  }
}

}  // namespace
}  // namespace transfer
