/*
 * Drives the whole utility on real files in a temporary directory and compares the exit code, the
 * console text and the exact bytes of the list. Conference files are assembled from the record
 * helper, and the directory is passed as the output place, so the list lands beside its input and
 * vanishes from the next test's view. The console text is appended to the caller's string, which
 * therefore starts empty before each run.
 */
#include "areatag/areatag.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/testing/temp_dir.h"

namespace areatag {
namespace {

using host::testing::TempDir;

const std::string kBanner = "\xfe AREATAG Utility for use with Pelorin\n";

// Builds one 128-byte record with the length byte at offset 3 and the name from offset 4. A
// negative length means the name's own size; a smaller one leaves the rest of the name as bytes
// behind the stated end.
std::string record(const std::string& name, int length = -1) {
  std::string r(128, '\0');
  r[3] = static_cast<char>(length < 0 ? name.size() : length);
  // Replacing as many bytes as are inserted keeps the record at 128, so records joined with + stay
  // aligned. This holds for names of up to 124 bytes.
  r.replace(4, name.size(), name);
  return r;
}

TEST(AreatagTest, WritesOneLinePerRecord) {
  TempDir d;
  // The second name carries leftovers of an older name behind its length;
  // a trailing partial record is not counted.
  d.write("SFMCONF.DAT", record("Main Board") + record("Local Sysop Chat Area", 16) +
                             record("FidoNet International Echo") + std::string(60, 'z'));
  std::string out;
  EXPECT_EQ(run_areatag({d.file("SFMCONF.DAT"), "3"}, d.path(), &out), 0);
  // "Main Board" has no third word, so its last one is taken; length 16 cuts the second name to
  // "Local Sysop Chat", whose third word is "Chat".
  EXPECT_EQ(d.read("CONFLIST.PEL"), "Board\r\nChat\r\nEcho\r\n");
  EXPECT_EQ(out, kBanner + "3 Conference names listed in CONFLIST.PEL\n");
}

TEST(AreatagTest, NoWordNumberJoinsWholeName) {
  TempDir d;
  // A record with an empty name still gets its own line, which keeps line numbers equal to
  // conference numbers.
  d.write("SFMCONF.DAT", record("Main Board") + record(""));
  std::string out;
  EXPECT_EQ(run_areatag({d.file("SFMCONF.DAT")}, d.path(), &out), 0);
  EXPECT_EQ(d.read("CONFLIST.PEL"), "Main_Board\r\n\r\n");
}

TEST(AreatagTest, EmptyConferenceFileGivesEmptyList) {
  TempDir d;
  d.write("SFMCONF.DAT", "");
  std::string out;
  // Zero records is a normal end of file, not a read error, so the run succeeds and keeps the
  // list.
  EXPECT_EQ(run_areatag({d.file("SFMCONF.DAT"), "-1"}, d.path(), &out), 0);
  EXPECT_TRUE(std::filesystem::exists(d.file("CONFLIST.PEL")));
  EXPECT_EQ(d.read("CONFLIST.PEL"), "");
  EXPECT_EQ(out, kBanner + "0 Conference names listed in CONFLIST.PEL\n");
}

TEST(AreatagTest, NeverOverwritesAnExistingList) {
  TempDir d;
  d.write("SFMCONF.DAT", record("Main Board"));
  std::string out;
  ASSERT_EQ(run_areatag({d.file("SFMCONF.DAT"), "-1"}, d.path(), &out), 0);
  // Text that no run would produce here, so a rewritten list would show up as "Main".
  d.write("CONFLIST.PEL", "EDITED\r\n");
  const std::string exists = kBanner + "CONFLIST.PEL already exists.  Delete it if you wish to create a new one.\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{d.file("SFMCONF.DAT")}, std::vector<std::string>{}}) {
    out.clear();
    // The existence test comes before the argument test.
    EXPECT_EQ(run_areatag(args, d.path(), &out), 1);
    EXPECT_EQ(out, exists);
    EXPECT_EQ(d.read("CONFLIST.PEL"), "EDITED\r\n");
  }
}

TEST(AreatagTest, NoArgumentShowsUsage) {
  TempDir d;
  std::string out;
  EXPECT_EQ(run_areatag({}, d.path(), &out), 1);
  EXPECT_EQ(out, kBanner +
                     "  Creates text file of short names for Spitfire conferences\n\n"
                     "SYNTAX:\n"
                     "  AREATAG conf_dat_file [-][word_number]\n"
                     "  Where  conf_dat_file is path and name of SFMCONF.DAT,\n"
                     "    and  word_number specifies the Nth word to use as short name\n"
                     "         if word_number is negative, only one word for short name,\n"
                     "         if word_number is positive, spaces replaced with underscores\n"
                     "  Usually:  AREATAG \\SF\\SFMCONF.DAT\n\n");
  EXPECT_FALSE(std::filesystem::exists(d.file("CONFLIST.PEL")));
}

TEST(AreatagTest, UnreadableConferenceFileLeavesNoList) {
  TempDir d;
  std::filesystem::create_directory(d.file("ADIR"));
  // Whether a path is refused at the open or at the first read, the message names it and no list
  // remains.
  for (const std::string& conf : {d.file("MISSING.DAT"), d.file("ADIR")}) {
    std::string out;
    EXPECT_EQ(run_areatag({conf, "2"}, d.path(), &out), 1) << conf;
    EXPECT_NE(out.find(conf), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(d.file("CONFLIST.PEL"))) << conf;
  }
}

TEST(AreatagTest, NamesLongerThanTheDoorReadsAreWrittenWholeAndListed) {
  TempDir d;
  d.write("SFMCONF.DAT", record("Main Board") + record("FidoNet International Echo") + record("Twelve Chars"));
  std::string out;
  std::vector<LongName> long_names;
  ASSERT_EQ(run_areatag({d.file("SFMCONF.DAT")}, d.path(), &out, &long_names), 0);
  EXPECT_EQ(d.read("CONFLIST.PEL"), "Main_Board\r\nFidoNet_International_Echo\r\nTwelve_Chars\r\n");
  // Only the 26-character name counts: "Twelve Chars" is exactly 12, and the comparison is
  // strictly greater.
  ASSERT_EQ(long_names.size(), 1u);
  EXPECT_EQ(long_names_notice(long_names),
            "Longer than 12 characters (the door shows the first 12; edit CONFLIST.PEL to shorten):\n"
            "  line 2: FidoNet_International_Echo\n");
  EXPECT_EQ(long_names_notice({}), "");
}

}  // namespace
}  // namespace areatag
