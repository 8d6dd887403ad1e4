/*
 * Checks how a QWK packet is put together: the news date rule, the splitting of the packer
 * command, the net flags, and whole runs of assemble_packet. The Assemble fixture fills a Board
 * with the work files, screens and packer settings; a test then changes options, calls
 * assemble_packet and looks at the work folder and at the names in the finished archive. Some runs
 * start real programs (zip, unzip, false), while others go through assemble_with, which puts a
 * fake packer in their place. The colour switch lives in doorio::door_records() and not in the
 * Board, so the tests that depend on it set it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/process.h"
#include "host/testing/fake_env.h"
#include "host/testing/file_time.h"
#include "qwk/packet.h"
#include "qwk/packet_files.h"
#include "qwk/qwk_test_board.h"
#include "services/run_program.h"

namespace qwk {
namespace {

using testing::Board;
using testing::read_all;
using testing::write_all;
namespace fs = std::filesystem;

using host::testing::set_mtime;

TEST(NewsRule, ComparesRealDates) {
  Board b;
  const std::string news = b.home.file("NEWS.TXT");
  write_all(news, "news");
  // The last date is YYMMDD, and a file of that same day counts as new. Comparing the digits as
  // text would fail here: 991231 is 1999 and so older than 2026-12-20, while 000101 is 2000 and so
  // later than 1999-12-31. A blank date makes the news new.
  const struct {
    int y, m, d;
    const char* last;
    bool is_new;
  } cases[] = {
      {2026, 12, 20, "261219", true},  {2026, 12, 20, "261220", true}, {2026, 12, 20, "261221", false},
      {2026, 12, 20, "991231", true},  {1995, 3, 1, "950302", false},  {1995, 3, 1, "950301", true},
      {1999, 12, 31, "000101", false}, {2026, 1, 1, "      ", true},
  };
  for (const auto& c : cases) {
    // news_is_new gets a path and no date for the file, so each case restamps the same file before
    // asking.
    set_mtime(news, c.y, c.m, c.d);
    EXPECT_EQ(news_is_new(news, c.last), c.is_new) << c.y << "-" << c.m << "-" << c.d << " vs " << c.last;
  }
}

TEST(PackArguments, KeepsTheDesignOrderAndSevenWords) {
  using V = std::vector<std::string>;
  // The command is split at blanks, then the archive and the file pattern follow as the last two
  // words.
  EXPECT_EQ(pack_arguments("pelzip -a", "/w/MYBBS.QWK", "/w/*.*"), (V{"pelzip", "-a", "/w/MYBBS.QWK", "/w/*.*"}));
  // Two blanks in a row give no empty word, and the blank in "/w dir" does not split the path,
  // since the paths are added whole.
  EXPECT_EQ(pack_arguments("zip  -j -q", "/w dir/P.QWK", "/w dir/*.*"),
            (V{"zip", "-j", "-q", "/w dir/P.QWK", "/w dir/*.*"}));
  // The limit of seven counts all words: with eight in the command, "h", the archive and the
  // pattern all fall away.
  EXPECT_EQ(pack_arguments("a b c d e f g h", "P", "F"), (V{"a", "b", "c", "d", "e", "f", "g"}));
}

TEST(NetFlags, OneBytePerConference) {
  Board b;
  // A flag of 1 comes out as 0xFF. Index 255 covers the last byte, so a loop that stops one short
  // would show.
  b.table.net_flags[3] = 1;
  b.table.net_flags[255] = 1;
  std::vector<uint8_t> f = net_flags_bytes(b.table);
  ASSERT_EQ(f.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(f[i], (i == 3 || i == 255) ? 0xFF : 0x00) << i;
}

// Names in a zip archive, read with Info-ZIP's lister.
std::vector<std::string> zip_names(const std::string& archive, const std::string& scratch) {
  host::File out;
  // With no scratch file the list is empty, which matches none of the expected lists.
  if (!out.open(scratch, host::OpenMode::kCreate)) return {};
  host::ChildStreams streams;
  // unzip writes its listing, one name a line, straight into the scratch file, which is read back
  // after the child has ended.
  streams.output_fd = out.fd();
  int err = 0;
  host::run_child({"unzip", "-Z1", archive}, streams, &err);
  out.close();
  std::vector<std::string> names;
  std::string text = read_all(scratch), line;
  for (char c : text) {
    if (c == '\n') {
      // A name is added when its newline is met, so text after the last newline would be dropped.
      names.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Sorting makes the result independent of the order in which the packer stored the files; the
  // expected lists are therefore written in sorted order.
  std::sort(names.begin(), names.end());
  return names;
}

class Assemble : public ::testing::Test {
 protected:
  // Also called by hand from a test that runs several cases on one Board, so it must be able to
  // run again over its own files.
  void SetUp() override {
    write_all(b.work("MESSAGES.DAT"), std::string(256, 'm'));
    write_all(b.work("CONTROL.DAT"), "c\r\n");
    // Built from a count and a character, because a string literal of zeros would end at its first
    // NUL and give an empty file.
    write_all(b.work("MYBBS.PNT"), std::string(4, '\0'));
    write_all(b.home.file("PELORIN.ID"), "DOOR = Pelorin\r\n");
    b.set(records::kWelcome, b.home.file("WELCOME.BBS"));
    b.set(records::kGoodbye, b.home.file("BYE.BBS"));
    b.set(records::kNews, b.home.file("NEWS.TXT"));
    // The setting names the .BBS file; the .CLR file of the same name beside it is the one taken
    // for a caller with colour.
    write_all(b.home.file("WELCOME.BBS"), "plain welcome");
    write_all(b.home.file("WELCOME.CLR"), "colour welcome");
    write_all(b.home.file("BYE.BBS"), "bye");
    write_all(b.home.file("NEWS.TXT"), "news");
    // Old enough to count as already seen, so NEWS goes in only where the setting asks for it
    // regardless of date.
    set_mtime(b.home.file("NEWS.TXT"), 1994, 1, 1);
    // Entry 0 is the name shown to the caller and entry 1 the command that is run; pack_format
    // '1', a character and not a number, goes with this pair.
    std::snprintf(b.config.packer[0], records::kPackerSize, "ZIP");
    std::snprintf(b.config.packer[1], records::kPackerSize, "zip -j -q");
    b.user.pack_format = '1';
  }
  Board b;
};

TEST_F(Assemble, ZipPacketWithScreensAndDoorId) {
  b.set(records::kAddNews, "NEW");
  // Bit 1 of option_a asks for the welcome screen and bit 1 of option_b for the goodbye screen.
  b.user.option_a |= 1;
  b.user.option_b |= 1;
  doorio::door_records().session.color = 0;
  ASSERT_TRUE(assemble_packet(b.packet_call()));
  EXPECT_EQ(read_all(b.work("DOOR.ID")), "DOOR = Pelorin\r\n");
  EXPECT_EQ(read_all(b.work("WELCOME")), "plain welcome");  // no colour: the .BBS file
  EXPECT_EQ(read_all(b.work("GOODBYE")), "bye");
  EXPECT_FALSE(fs::exists(b.work("NEWS")));  // older than the last packet
  EXPECT_FALSE(fs::exists(b.work("NETFLAGS.DAT")));
  // The archive lies in the folder it packs, yet must not list itself.
  std::vector<std::string> expected = {"CONTROL.DAT", "DOOR.ID", "GOODBYE", "MESSAGES.DAT", "MYBBS.PNT", "WELCOME"};
  EXPECT_EQ(zip_names(b.work("MYBBS.QWK"), b.home.file("list.txt")), expected);
}

TEST_F(Assemble, ColourWelcomeNewsAlwaysAndNetFlags) {
  // "YES" takes the news whatever its date: the file is still stamped 1994, and with "NEW" it
  // stays out.
  b.set(records::kAddNews, "YES");
  b.user.option_a |= 1;
  b.user.option_b &= static_cast<uint8_t>(~1);
  doorio::door_records().session.color = 1;
  b.user_state.network_user = true;
  ASSERT_TRUE(assemble_packet(b.packet_call()));
  EXPECT_EQ(read_all(b.work("WELCOME")), "colour welcome");
  EXPECT_FALSE(fs::exists(b.work("GOODBYE")));
  EXPECT_EQ(read_all(b.work("NEWS")), "news");
  EXPECT_EQ(read_all(b.work("NETFLAGS.DAT")).size(), 256u);
  std::vector<std::string> expected = {"CONTROL.DAT",  "DOOR.ID", "MESSAGES.DAT", "MYBBS.PNT",
                                       "NETFLAGS.DAT", "NEWS",    "WELCOME"};
  EXPECT_EQ(zip_names(b.work("MYBBS.QWK"), b.home.file("list.txt")), expected);
}

// TOREADER.EXT is in the packet exactly when the caller asked for extended
// packets: readers take its presence for the extended format.
TEST_F(Assemble, ToReaderExtOnlyInExtendedPackets) {
  // The fourth argument is the caller's selection: 1 gives the "a" line, 2 the "p" line and 0 no
  // line at all.
  b.add_conference(1, "Main", {}, 1);
  b.add_conference(2, "Echoes", {}, 2);
  b.add_conference(3, "Not selected", {}, 0);
  b.add_conference(4, "Hidden", {}, 3);
  b.table.entries[1].echo_flag = 1;
  b.table.entries[1].public_flag = 1;
  // Entries are indexed by conference number minus one, so this empties the name of conference 4.
  // It then gets no line, although it is both selected and forced.
  b.table.entries[3].name[0] = '\0';
  b.set(records::kForced, "1, 4");
  b.user.option_a = b.user.option_b = 0;
  b.user.option_d = 4;
  ASSERT_TRUE(assemble_packet(b.packet_call()));
  EXPECT_EQ(read_all(b.work("TOREADER.EXT")), "AREA 1 aFLX\r\nAREA 2 pEO\r\n");
  EXPECT_EQ(zip_names(b.work("MYBBS.QWK"), b.home.file("list.txt")),
            (std::vector<std::string>{"CONTROL.DAT", "DOOR.ID", "MESSAGES.DAT", "MYBBS.PNT", "TOREADER.EXT"}));

  b.user.option_d = 0;
  // Removed so that the second listing can show nothing but the second run's archive. TOREADER.EXT
  // is left in place on purpose: assemble_packet itself has to clear away the one from the run
  // before.
  fs::remove(b.work("MYBBS.QWK"));
  ASSERT_TRUE(assemble_packet(b.packet_call()));
  EXPECT_FALSE(fs::exists(b.work("TOREADER.EXT")));
  EXPECT_EQ(zip_names(b.work("MYBBS.QWK"), b.home.file("list.txt")),
            (std::vector<std::string>{"CONTROL.DAT", "DOOR.ID", "MESSAGES.DAT", "MYBBS.PNT"}));
}

TEST_F(Assemble, PelzipWhenBuilt) {
  const char* build = std::getenv("PELORIN_BUILD_DIR");
  std::string pelzip = build ? std::string(build) + "/tools/pelzip/pelzip" : "";
  // Without the build folder or the tool the test is skipped, not failed.
  if (pelzip.empty() || !fs::exists(pelzip)) GTEST_SKIP() << "pelzip not built";
  std::snprintf(b.config.packer[0], records::kPackerSize, "PELZIP");
  std::snprintf(b.config.packer[1], records::kPackerSize, "pelzip -a");
  // With both screens off and old news, what remains is the three files from SetUp and DOOR.ID.
  b.user.option_a &= static_cast<uint8_t>(~1);
  b.user.option_b &= static_cast<uint8_t>(~1);
  b.set(records::kAddNews, "NEW");
  ASSERT_TRUE(assemble_packet(b.packet_call()));
  EXPECT_EQ(zip_names(b.work("MYBBS.QWK"), b.home.file("list.txt")),
            (std::vector<std::string>{"CONTROL.DAT", "DOOR.ID", "MESSAGES.DAT", "MYBBS.PNT"}));
}

// The caller is told the archiver and its command before it runs, and
// that it has run after.
int recording_packer(const std::vector<std::string>& argv, const host::ChildStreams&, int*) {
  // Stands in for the archiver by writing a small file at the argument ending in .QWK. The size
  // test comes first, because size() - 4 would wrap round for a shorter word.
  for (const std::string& a : argv)
    if (a.size() > 4 && a.compare(a.size() - 4, 4, ".QWK") == 0) write_all(a, "PK");
  return 0;
}

// assemble_packet with packer run in place of every program.
bool assemble_with(const PacketCall& call, const host::testing::FakeEnv::Spawn& packer) {
  // Declared before the ScopedEnv that points to it, so it is destroyed after it and the override
  // never outlives its target.
  host::testing::FakeEnv env;
  env.set_spawn(packer);
  host::ScopedEnv installed(&env);
  return assemble_packet(call);
}

TEST_F(Assemble, ArchiverRunIsShownAroundIt) {
  const bool built = assemble_with(b.packet_call(), recording_packer);
  ASSERT_TRUE(built);
  // The line shows the packer's name, the board id and the words of the command joined by blanks;
  // the pattern appears as it stands, not as the files it matches.
  EXPECT_EQ(b.packet_shown.text(),
            "packing ZIP MYBBS: zip -j -q " + b.work("MYBBS.QWK") + " " + b.work("*.*") + "\npacked\n");
}

// A packer that dies on a full disk leaves part of an archive and a nonzero
// code; a file the packet must hold may not have been written. Either way
// there is no packet: text 36, and no archive that could be sent.
int partial_packer_runs = 0;
// Counts its runs, so a test can tell a packer that failed from one that was not started; the test
// resets the counter for each case.
int partial_packer(const std::vector<std::string>& argv, const host::ChildStreams&, int*) {
  ++partial_packer_runs;
  for (const std::string& a : argv)
    if (a.size() > 4 && a.compare(a.size() - 4, 4, ".QWK") == 0) write_all(a, "PK\x03\x04 cut short");
  return 12;
}

TEST_F(Assemble, NoPacketFromAFailedPackerOrWithoutItsFiles) {
  const struct {
    const char* what;
    const char* missing;  // the work file not written, or nullptr
    bool packer_runs;
  } cases[] = {
      {"packer exits 12 after a partial archive", nullptr, true},
      {"no pointer file", "MYBBS.PNT", false},
      {"no MESSAGES.DAT", "MESSAGES.DAT", false},
      {"no CONTROL.DAT", "CONTROL.DAT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts back the file that the case before removed.
    Assemble::SetUp();
    if (c.missing) fs::remove(b.work(c.missing));
    partial_packer_runs = 0;
    // The Board and its log last through all cases, so the search for TEXT36 starts here and
    // cannot find an earlier case's report.
    const size_t seen = b.log().size();
    const bool built = assemble_with(b.packet_call(), partial_packer);
    EXPECT_FALSE(built);
    // A missing file must be noticed before the packer starts, hence no run at all in those cases.
    EXPECT_EQ(partial_packer_runs, c.packer_runs ? 1 : 0);
    EXPECT_NE(b.log().find("TEXT36", seen), std::string::npos);
    EXPECT_FALSE(fs::exists(b.work("MYBBS.QWK")));
  }
}

TEST_F(Assemble, MissingArchiveIsReported) {
  // The standard program "false" ignores its arguments, writes nothing and exits with 1.
  std::snprintf(b.config.packer[1], records::kPackerSize, "false");
  EXPECT_FALSE(assemble_packet(b.packet_call()));
  EXPECT_NE(b.log().find("TEXT36"), std::string::npos);
}

}  // namespace
}  // namespace qwk
