// The areatag program as the sysop runs it: in the door's directory, on
// Spitfire's conference file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/testing/child_session.h"
#include "host/testing/temp_dir.h"

namespace tests {
namespace {

using host::testing::run_program_capture;
using host::testing::RunResult;
using host::testing::TempDir;

// Runs the built areatag program as a child process on hand-made conference records and checks its
// exit code, its two output streams and the CONFLIST.PEL it writes. The program is looked up under
// PELORIN_BUILD_DIR, or under the current directory when that is unset. Records of 128 bytes
// joined back to back make the input file. The child works in a temporary directory, so the list
// lands there and each test starts without one.
std::string areatag() {
  const char* dir = std::getenv("PELORIN_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/areatag/areatag";
}

std::string conference(const std::string& name) {
  std::string r(128, 'x');  // leftovers everywhere but the name
  // The length byte is at offset 3 and the characters follow from 4: "Main Board" puts 10 at
  // offset 3, fills 4 to 13 and leaves x from 14 on, so a reader that ignored the length would
  // show the x's.
  r[3] = static_cast<char>(name.size());
  r.replace(4, name.size(), name);
  return r;
}

TEST(AreatagProgramTest, WritesTheListInTheCurrentDirectoryOnce) {
  TempDir d;
  d.write("sf/SFMCONF.DAT", conference("Main Board") + conference("FidoNet International Echo"));
  // With -2 the second word from the front is kept, by itself: "FidoNet International Echo" gives
  // "International", without "Echo".
  RunResult r = run_program_capture({areatag(), d.file("sf/SFMCONF.DAT"), "-2"}, {}, {}, d.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "\xfe AREATAG Utility for use with Pelorin\n2 Conference names listed in CONFLIST.PEL\n");
  EXPECT_EQ(d.read("CONFLIST.PEL"), "Board\r\nInternational\r\n");

  // Needs the list left by the run above. The word argument differs this time, so the unchanged
  // content checked below shows that the refused run wrote nothing.
  r = run_program_capture({areatag(), d.file("sf/SFMCONF.DAT")}, {}, {}, d.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out,
            "\xfe AREATAG Utility for use with Pelorin\n"
            "CONFLIST.PEL already exists.  Delete it if you wish to create a new one.\n");
  EXPECT_EQ(d.read("CONFLIST.PEL"), "Board\r\nInternational\r\n");
}

TEST(AreatagProgramTest, UsageAndUnreadableFileExitWithOne) {
  TempDir d;
  RunResult r = run_program_capture({areatag()}, {}, {}, d.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("SYNTAX:\n  AREATAG conf_dat_file [-][word_number]\n"), std::string::npos) << r.out;
  r = run_program_capture({areatag(), "NOSUCH.DAT", "2"}, {}, {}, d.path());
  EXPECT_EQ(r.exit_code, 1);
  // A failed run must not leave a list behind, as an existing one makes the next run refuse.
  EXPECT_FALSE(std::filesystem::exists(d.file("CONFLIST.PEL")));
}

// On a UTF-8 terminal the banner's FEh is the black square the PC shows; a
// pipe, or a terminal of another locale, gets the byte itself.
TEST(AreatagProgramTest, ATerminalSeesCodePage437AsUnicode) {
  struct Case {
    bool pty;
    const char* locale;
    std::string banner;
  } cases[] = {
      {true, "C.UTF-8", "\xe2\x96\xa0 AREATAG Utility for use with Pelorin\n"},
      {true, "C", "\xfe AREATAG Utility for use with Pelorin\n"},
      {false, "C.UTF-8", "\xfe AREATAG Utility for use with Pelorin\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pty ? "pty " : "pipe ") + c.locale);
    TempDir d;
    d.write("SFMCONF.DAT", conference("Main Board"));
    // LC_ALL overrides LANG and the other locale variables, so the case's locale holds whatever
    // the machine's own settings are.
    const std::vector<std::pair<std::string, std::string>> env = {{"LC_ALL", c.locale}, {"LANG", c.locale}};
    std::string out;
    if (c.pty) {
      host::testing::ChildOptions o;
      o.argv = {areatag(), d.file("SFMCONF.DAT")};
      o.env = env;
      o.working_dir = d.path();
      o.line = host::testing::ChildOptions::LineKind::kPty;
      host::testing::ChildSession s;
      ASSERT_TRUE(s.start(o)) << s.error();
      // Read to the end before waiting for the exit: a child that fills the terminal's buffer
      // would block and never finish.
      s.read_to_eof(10000);
      EXPECT_EQ(s.wait_exit(10000), 0) << s.stderr_output();
      out = s.output();
    } else {
      RunResult r = run_program_capture({areatag(), d.file("SFMCONF.DAT")}, {}, env, d.path());
      EXPECT_EQ(r.exit_code, 0);
      out = r.out;
    }
    EXPECT_EQ(out, c.banner + "1 Conference names listed in CONFLIST.PEL\n");
  }
}

TEST(AreatagProgramTest, NamesTheDoorWillCutAreListedOnStandardError) {
  TempDir d;
  d.write("SFMCONF.DAT",
          conference("Main Board") + conference("FidoNet International Echo") + conference("Local Sysop Chat Area"));
  RunResult r = run_program_capture({areatag(), d.file("SFMCONF.DAT")}, {}, {}, d.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err,
            "Longer than 12 characters (the door shows the first 12; edit CONFLIST.PEL to shorten):\n"
            "  line 2: FidoNet_International_Echo\n"
            "  line 3: Local_Sysop_Chat_Area\n");
  // The warning stays out of standard output.
  EXPECT_EQ(r.out.find("Longer"), std::string::npos);
}

}  // namespace
}  // namespace tests
