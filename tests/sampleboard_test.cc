// The sampleboard tool: a board whose files follow Spitfire's layouts, the
// same for the same seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/testing/child_session.h"
#include "host/testing/temp_dir.h"

namespace tests {
namespace {

using host::testing::run_program_capture;
using host::testing::RunResult;
using host::testing::TempDir;

// The tool runs as a child process from the build tree. PELORIN_BUILD_DIR names that tree; when it
// is unset the path starts at the current directory, so the test must then be run from there.
std::string sampleboard() {
  const char* dir = std::getenv("PELORIN_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/tools/sampleboard/sampleboard";
}

// The cast keeps bytes from 0x80 up positive: 0xFF reads as 255, not -1. There is no bounds check,
// so callers assert or compare sizes where an offset matters.
int u8(const std::string& s, size_t at) { return static_cast<uint8_t>(s[at]); }
// Low byte first: the bytes 34 12 (hex) read as 0x1234.
int u16(const std::string& s, size_t at) { return u8(s, at) | (u8(s, at + 1) << 8); }
// The halves are joined as unsigned because shifting a high half of 0x8000 or more into the sign
// bit is no job for a signed int. The last cast restores the sign.
int32_t i32(const std::string& s, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(u16(s, at)) | (static_cast<uint32_t>(u16(s, at + 2)) << 16));
}
// A field is a count byte at the offset, then its characters. Width caps the count, so a bad count
// can't pull in bytes of the next field.
std::string ltext(const std::string& s, size_t at, size_t width) {
  return s.substr(at + 1, std::min<size_t>(u8(s, at), width));
}

// Only text ended by CR LF counts as a line; a tail without it is dropped. "a\r\nb" gives one
// line, so a count of 52 also proves that the last line is ended.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    out.push_back(text.substr(start, at - start));
  }
  return out;
}

// What one base holds, checked for consistency on the way.
struct BaseSummary {
  int messages = 0, priv = 0, deleted = 0, received = 0, thread_starts = 0, replies = 0;
  int echo_marked = 0, to_caller = 0, to_all = 0;
};

// Reads the three files of one base against each other, header by header. The checks are EXPECTs,
// so one bad record doesn't hide the others, and the tallies come back for the caller to add up.
BaseSummary check_base(const TempDir& d, const std::string& base, int conference) {
  const std::string dat = d.read(base + ".DAT"), ptr = d.read(base + ".PTR"), idx = d.read(base + ".IDX");
  BaseSummary s;
  EXPECT_EQ(ptr.size() % 256, 0u) << base;
  EXPECT_EQ(idx.size() % 16, 0u) << base;
  EXPECT_EQ(dat.size() % 128, 0u) << base;
  EXPECT_EQ(idx.size() / 16, ptr.size() / 256) << base;
  s.messages = static_cast<int>(ptr.size() / 256);
  // Starting from 0 makes every number positive and strictly rising. Gaps pass, repeats don't.
  int32_t previous = 0;
  for (int i = 0; i < s.messages; ++i) {
    const std::string h = ptr.substr(static_cast<size_t>(i) * 256, 256);
    const int32_t number = i32(h, 166);
    EXPECT_GT(number, previous) << base;
    previous = number;
    // The index entry repeats two header fields, the message number and the thread number at 170;
    // the two files must agree record for record.
    EXPECT_EQ(i32(idx, static_cast<size_t>(i) * 16 + 8), number);
    EXPECT_EQ(i32(idx, static_cast<size_t>(i) * 16 + 12), i32(h, 170));
    EXPECT_EQ(u8(h, 0), 17);
    EXPECT_EQ(h[3], '-');
    EXPECT_EQ(h[12], ':');
    EXPECT_EQ(u16(h, 164), conference);
    // The two name fields lie side by side: 49 plus a count byte and 30 characters is 80.
    EXPECT_EQ(ltext(h, 49, 30), ltext(h, 80, 30));
    // Blocks count from 0 in units of 128 bytes. A message with first 3 and blocks 2 takes bytes
    // 384 to 639, so the text file must hold at least 640.
    const size_t first = static_cast<size_t>(u16(h, 160)), blocks = static_cast<size_t>(u16(h, 162));
    EXPECT_LE((first + blocks) * 128, dat.size()) << base << " message " << number;
    for (size_t b = 0; b < blocks; ++b) {
      // A block is a count byte and up to 127 bytes of text, and only the last may be partly
      // filled. A text of 200 bytes is stored as 127 and 73.
      const int used = u8(dat, (first + b) * 128);
      EXPECT_TRUE(used >= 1 && used <= 127);
      if (b + 1 < blocks) {
        EXPECT_EQ(used, 127);
      }
    }
    // A message that isn't a reply carries its own number here. A reply carries a lower one, so it
    // can only point back to an earlier message.
    if (i32(h, 170) != number) {
      ++s.replies;
      EXPECT_EQ(u8(h, 155), 1);
      EXPECT_LT(i32(h, 170), number);
    }
    // The flag bytes are added as they are, so the sums are message counts as long as each flag is
    // 0 or 1.
    s.priv += u8(h, 157);
    s.deleted += u8(h, 158);
    s.received += u8(h, 159);
    s.thread_starts += u8(h, 156);
    if (u8(h, 152) && u8(h, 174) > 0) ++s.echo_marked;
    if (ltext(h, 49, 30) == "Joe Caller") ++s.to_caller;
    if (ltext(h, 49, 30) == "All") ++s.to_all;
  }
  return s;
}

TEST(SampleboardTest, SmallBoardHasEveryKindOfRecord) {
  TempDir d;
  RunResult r = run_program_capture({sampleboard(), d.file("bbs"), "--door-home", d.file("home"), "--conflist"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("6 conferences"), std::string::npos) << r.out;

  // Drop files: 52 lines, the port, the caller's record, directories ending in "/".
  for (const char* drop : {"bbs/DOOR.SYS", "bbs/com1/DOOR.SYS"}) {
    // Indexes count from 0, so l[9] is the tenth line. The size is asserted first because the
    // fixed indexes below depend on it.
    const std::vector<std::string> l = lines(d.read(drop));
    ASSERT_EQ(l.size(), 52u) << drop;
    EXPECT_EQ(l[0], std::string(drop) == "bbs/DOOR.SYS" ? "COM0:" : "COM1:");
    EXPECT_EQ(l[9], "Joe Caller");
    EXPECT_EQ(l[14], "50");
    EXPECT_EQ(l[25], "1");
    EXPECT_EQ(l[32], d.file("bbs/main/"));
    EXPECT_EQ(l[33], d.file("bbs/gen/"));
  }

  const std::string users = d.read("bbs/main/SFUSERS.DAT");
  ASSERT_EQ(users.size() % 315, 0u);
  // User records are 315 bytes and count from 0, so record 1, the number in the drop file, starts
  // at byte 315.
  EXPECT_EQ(ltext(users, 315, 30), "Joe Caller");
  // Bit n stands for conference n: 2 + 8 + 16 = 0x1A.
  EXPECT_EQ(u8(users, 315 + 156), 0x1A);  // the caller's BBS queue: conferences 1, 3 and 4
  // i32 reads four bytes, but only the 16-bit value at 15 is wanted. The two added characters let
  // the read pass the end of a 17-byte file, and the mask drops them again.
  EXPECT_EQ(i32(d.read("bbs/main/SFSYSTEM.DAT") + "xx", 15) & 0xFFFF, 100);

  const std::string conf = d.read("bbs/gen/SFMCONF.DAT");
  ASSERT_EQ(conf.size(), 6u * 128);
  std::set<std::pair<int, int>> kinds;  // (access kind, public)
  // The set folds equal pairs, so six conferences must show at least three different combinations.
  for (int k = 0; k < 6; ++k) kinds.insert({u8(conf, k * 128 + 44), u8(conf, k * 128 + 45)});
  EXPECT_GE(kinds.size(), 3u);
  EXPECT_EQ(lines(d.read("home/CONFLIST.PEL")).size(), 6u);

  // SFNODE.DAT names the message directory inside its 24 characters, or a
  // path relative to the door's home.
  const std::string node = d.read("bbs/gen/SFNODE.DAT");
  // 130 is the end of the path field: 105, its count byte and 24 characters.
  ASSERT_GE(node.size(), 130u);
  std::string msgs = ltext(node, 105, 24);
  if (msgs[0] != '/') msgs = d.file("home/") + msgs;
  EXPECT_TRUE(std::filesystem::exists(msgs + "SFMSG01.PTR")) << msgs;

  // File areas: each directory holds its SFFILES.BBS.
  const std::string areas = d.read("bbs/gen/SFFAREA.DAT");
  ASSERT_EQ(areas.size(), 3u * 256);
  for (int a = 0; a < 3; ++a) {
    std::string dir = ltext(areas, static_cast<size_t>(a) * 256 + 43, 60);
    if (dir[0] != '/') dir = d.file("home/") + dir;
    EXPECT_TRUE(std::filesystem::exists(dir + "SFFILES.BBS")) << dir;
  }
  EXPECT_EQ(u8(areas, 2 * 256 + 167), 1);  // the third area is left out of scans

  // The tallies are summed over all bases, since each kind of message need only turn up somewhere
  // on the board.
  BaseSummary all;
  for (int c = 1; c <= 6; ++c) {
    const BaseSummary s = check_base(d, "bbs/msgs/SFMSG0" + std::to_string(c), c);
    all.messages += s.messages;
    all.priv += s.priv;
    all.deleted += s.deleted;
    all.received += s.received;
    all.thread_starts += s.thread_starts;
    all.replies += s.replies;
    all.echo_marked += s.echo_marked;
    all.to_caller += s.to_caller;
    all.to_all += s.to_all;
    EXPECT_EQ(d.read("bbs/msgs/SFMSG0" + std::to_string(c) + ".LMR").size(), 16u);
  }
  EXPECT_GT(all.priv, 0);
  EXPECT_GT(all.deleted, 0);
  EXPECT_GT(all.received, 0);
  EXPECT_GT(all.thread_starts, 0);
  EXPECT_GT(all.replies, 0);
  EXPECT_GT(all.echo_marked, 0);
  EXPECT_GT(all.to_caller, 0);
  EXPECT_GT(all.to_all, 0);
  // An empty index means no headers either, because check_base holds the two record counts equal.
  EXPECT_EQ(d.read("bbs/msgs/SFMSG06.IDX"), "");  // one empty base

  const std::string cnf = d.read("home/PELORIN.CNF");
  EXPECT_NE(cnf.find("BBSID=SAMPLE\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(d.file("home/PELTEXT.DAT")));
}

// Only the message bases are compared byte for byte; drop files name the board's own directory,
// which differs between a and b.
TEST(SampleboardTest, SameSeedSameBoard) {
  TempDir d;
  const std::vector<std::string> large = {"--large", "3000", "--conferences", "12", "--seed", "5"};
  std::vector<std::string> a = {sampleboard(), d.file("a")}, b = {sampleboard(), d.file("b")};
  a.insert(a.end(), large.begin(), large.end());
  b.insert(b.end(), large.begin(), large.end());
  ASSERT_EQ(run_program_capture(a).exit_code, 0);
  ASSERT_EQ(run_program_capture(b).exit_code, 0);
  int total = 0;
  for (int c = 1; c <= 12; ++c) {
    // Conference numbers are padded to two digits: SFMSG09, then SFMSG10.
    const std::string base = (c < 10 ? "msgs/SFMSG0" : "msgs/SFMSG") + std::to_string(c);
    for (const char* ext : {".DAT", ".PTR", ".IDX", ".LMR"}) {
      EXPECT_EQ(d.read("a/" + base + ext), d.read("b/" + base + ext)) << base << ext;
    }
    total += check_base(d, "a/" + base, c).messages;
  }
  // Two empty boards would also be equal; the total shows that the messages asked for were
  // written.
  EXPECT_EQ(total, 3000);
  EXPECT_EQ(d.read("a/gen/SFMCONF.DAT").size(), 12u * 128);

  // Everything but the seed and the target directory stays the same, so a difference in the text
  // comes from the seed.
  std::vector<std::string> other = {sampleboard(),   d.file("c"), "--large", "3000",
                                    "--conferences", "12",        "--seed",  "6"};
  ASSERT_EQ(run_program_capture(other).exit_code, 0);
  EXPECT_NE(d.read("a/msgs/SFMSG01.DAT"), d.read("c/msgs/SFMSG01.DAT"));
}

TEST(SampleboardTest, DosPathsOnTheNamedDrive) {
  TempDir d;
  RunResult r = run_program_capture({sampleboard(), d.file("bbs"), "--dos-paths", "--drive", "m"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("PELORIN_DRIVE_M=" + d.file("bbs")), std::string::npos) << r.out;
  const std::vector<std::string> l = lines(d.read("bbs/DOOR.SYS"));
  ASSERT_EQ(l.size(), 52u);
  EXPECT_EQ(l[32], "M:\\MAIN\\");
  EXPECT_EQ(l[33], "M:\\GEN\\");
  EXPECT_EQ(ltext(d.read("bbs/gen/SFNODE.DAT"), 105, 24), "M:\\MSGS\\");
}

// PELORIN.CNF keeps 49 characters of an archiver command: a longer path is
// replaced by the bare name, which the door finds on PATH.
TEST(SampleboardTest, ArchiverCommandFitsItsField) {
  // The first path has 23 characters and fits with its switch. The second has 54, over the limit
  // even without one.
  const struct {
    std::string pelzip;
    std::string named;
  } cases[] = {
      {"/opt/pelorin/bin/pelzip", "/opt/pelorin/bin/pelzip"},
      {"/home/sysop/src/pelorin/build-demo/tools/pelzip/pelzip", "pelzip"},
  };
  for (const auto& c : cases) {
    TempDir d;
    RunResult r =
        run_program_capture({sampleboard(), d.file("bbs"), "--door-home", d.file("home"), "--pelzip", c.pelzip});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string cnf = d.read("home/PELORIN.CNF");
    EXPECT_NE(cnf.find("PACK1QWK=" + c.named + " -a\r\n"), std::string::npos) << cnf;
    EXPECT_NE(cnf.find("PACK1REP=" + c.named + " -x\r\n"), std::string::npos) << cnf;
    // The hint about PATH must appear exactly when the name was shortened, and stay away
    // otherwise.
    EXPECT_EQ(r.out.find("pelzip on PATH") != std::string::npos, c.named != c.pelzip) << r.out;
  }
}

TEST(SampleboardTest, BadArgumentsShowUsage) {
  TempDir d;
  // In turn: no arguments, an option without its value, a conference count out of range, and an
  // unknown option. The last two give a directory, so the option alone is what gets refused.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--large"}, {d.file("x"), "--conferences", "256"}, {d.file("x"), "--bogus"}}) {
    std::vector<std::string> argv = {sampleboard()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run_program_capture(argv);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage: sampleboard"), std::string::npos);
  }
}

}  // namespace
}  // namespace tests
