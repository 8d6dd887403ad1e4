// The sysop's files shipped in data/ read the way the door reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/config.h"
#include "services/text_table.h"

namespace services {
namespace {

// Goes up from this source file's directory to its parent and into data/, so the result depends on
// the path the compiler was given.
std::string data_file(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / name).string();
}

// Binary mode keeps the CR LF pairs that the tests count on every platform. A file that cannot be
// opened gives an empty string.
std::string contents(const std::string& name) {
  std::ifstream in(data_file(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The conversions of a text in order, e.g. "dld" for "%d ... %ld".
std::string conversions(const char* text) {
  // "%%" is skipped as a literal percent sign. Widths and flags are not parsed: "%5d" yields "5",
  // which matches no expected value and so fails the test.
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p == 'l') out += *p++;
    out += *p;
    // A lone "%" at the end has just added a NUL to the result, so it differs from "". Leaving
    // here keeps the loop's increment from stepping past the terminator.
    if (*p == '\0') break;
  }
  return out;
}

TEST(DataFilesTest, TextTableHasSixtyEntriesWithTheirConversions) {
  std::string t = contents("PELTEXT.DAT");
  size_t lines = 0;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] == '\r' && t[i + 1] == '\n') ++lines;
  }
  EXPECT_EQ(lines, 60u);
  EXPECT_EQ(t.substr(t.size() - 2), "\r\n");
  ASSERT_TRUE(load_text_table_from(data_file("PELTEXT.DAT").c_str()));
  for (int n = 0; n < records::kTextCount; ++n) {
    EXPECT_NE(text(n)[0], '\0') << n;
    // Conversions take their arguments by position, so an edited text must keep both their order
    // and their size: "%d" in place of "%ld" is a mismatch too.
    std::string expected =
        n == records::kTextMemoryAskedAndFree ? "ldld"
        : (n == records::kTextMinutesUsed || n == records::kTextPacketWaiting || n == records::kTextTooLittleTime) ? "d"
                                                                                                                   : "";
    EXPECT_EQ(conversions(text(n)), expected) << n << ": " << text(n);
  }
}

TEST(DataFilesTest, SampleConfigurationSetsEveryFormat) {
  records::DoorConfig c;
  records::config_defaults(c);
  records::parse_config_text(c, contents("PELORIN.CNF"));
  EXPECT_STREQ(c.setting[records::kBbsId], "NIGHTOWL");
  EXPECT_STREQ(c.setting[records::kDupCheck], "YES");
  EXPECT_STREQ(c.setting[records::kAddNews], "NEW");
  EXPECT_STREQ(c.setting[records::kWorkDir], "");
  // Each format takes three slots, for its name, pack command and unpack command, so the second
  // format starts at index 3 and the empty index 6 means there is no third.
  EXPECT_STREQ(c.packer[0], "ZIP");
  EXPECT_STREQ(c.packer[1], "pelzip -a");
  EXPECT_STREQ(c.packer[2], "pelzip -x");
  EXPECT_STREQ(c.packer[3], "ZIP (Info-ZIP)");
  EXPECT_STREQ(c.packer[4], "zip -j -q");
  EXPECT_STREQ(c.packer[6], "");
  // Every line fits one read, so no tail of a long line turns into a setting.
  std::string t = contents("PELORIN.CNF");
  std::istringstream in(t);
  // getline splits at LF alone, so a CR before it counts towards the 80.
  for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(DataFilesTest, DoorIdStartsWithTheDoorsName) {
  std::string id = contents("PELORIN.ID");
  std::vector<std::string> lines;
  for (size_t at = 0; at < id.size();) {
    size_t end = id.find("\r\n", at);
    // Stops the test here, because adding 2 to npos would wrap round and start the scan again near
    // the beginning.
    ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
    lines.push_back(id.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_GE(lines.size(), 3u);
  // Readers identify the door by the first three lines.
  EXPECT_EQ(lines[0], "DOOR = Pelorin");
  EXPECT_EQ(lines[1].rfind("VERSION = ", 0), 0u) << lines[1];
  // "VERSION = " is 10 characters long, so a greater size means that a value follows it; "SYSTEM =
  // " below is 9.
  EXPECT_GT(lines[1].size(), 10u);
  EXPECT_EQ(lines[2].rfind("SYSTEM = ", 0), 0u) << lines[2];
  EXPECT_GT(lines[2].size(), 9u);
  // Compared as a whole, so an added, missing or reordered line fails as well.
  const std::vector<std::string> rest(lines.begin() + 3, lines.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"CONTROLNAME = PELORIN", "CONTROLTYPE = ADD", "CONTROLTYPE = DROP",
                                            "CONTROLTYPE = RESET", "MIXEDCASE = YES"}));
}

}  // namespace
}  // namespace services
