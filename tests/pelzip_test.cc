// The door's archiver against Info-ZIP zip/unzip and against hostile
// archives built here with Python's zipfile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/testing/child_session.h"
#include "host/testing/temp_dir.h"

namespace tests {
namespace {

namespace fs = std::filesystem;
using host::testing::run_program_capture;
using host::testing::RunResult;
using host::testing::TempDir;

std::string pelzip() {
  const char* dir = std::getenv("PELORIN_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/tools/pelzip/pelzip";
}

// A program of the system (zip, unzip, python3) found in PATH.
std::string system_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (fs::is_regular_file(candidate)) return candidate.string();
    start = end + 1;
  }
  return name;
}

RunResult run(std::vector<std::string> argv, const std::string& cwd = {}) {
  if (argv[0].find('/') == std::string::npos) argv[0] = system_program(argv[0]);
  return run_program_capture(argv, {}, {}, cwd);
}

// Builds a zip with Python's zipfile: each member is (name, data, mode bits);
// mode 0 means a plain file. Sizes are given as repeat counts to keep the
// command line short: data "0*N" is N zero bytes.
void python_zip(const std::string& path, const std::vector<std::vector<std::string>>& members) {
  std::string list = "[";
  for (const auto& m : members) list += "(" + m[0] + "," + m[1] + "," + m[2] + "),";
  list += "]";
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
      "for name, data, mode in " +
      list +
      ":\n"
      "    info = zipfile.ZipInfo(name)\n"
      "    info.compress_type = zipfile.ZIP_DEFLATED\n"
      "    if mode:\n"
      "        info.create_system = 3\n"
      "        info.external_attr = mode << 16\n"
      "    z.writestr(info, data)\n"
      "z.close()\n";
  RunResult r = run({"python3", "-c", script, path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PelzipTest, PacketsListAndExtractWithUnzip) {
  TempDir d;
  d.write("work/MESSAGES.DAT", std::string(5000, 'm') + "\r\n");
  d.write("work/CONTROL.DAT", "MYBBS\r\n");
  d.write("work/000.NDX", std::string("\x01\x02\x00\xff", 4));
  RunResult r = run({pelzip(), "-a", d.file("MYBBS.QWK"), d.file("work/MESSAGES.DAT"), d.file("work/CONTROL.DAT"),
                     d.file("work/000.NDX")});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  RunResult list = run({"unzip", "-Z1", d.file("MYBBS.QWK")});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out, "MESSAGES.DAT\nCONTROL.DAT\n000.NDX\n");  // flat names, case kept
  RunResult test = run({"unzip", "-tq", d.file("MYBBS.QWK")});
  EXPECT_EQ(test.exit_code, 0) << test.out;

  fs::create_directory(d.file("out"));
  ASSERT_EQ(run({"unzip", "-q", "-o", d.file("MYBBS.QWK"), "-d", d.file("out")}).exit_code, 0);
  for (const char* name : {"MESSAGES.DAT", "CONTROL.DAT", "000.NDX"})
    EXPECT_EQ(d.read(std::string("out/") + name), d.read(std::string("work/") + name)) << name;
}

TEST(PelzipTest, UpdateReplacesSameNamesAndKeepsOthers) {
  TempDir d;
  d.write("a/MESSAGES.DAT", "old");
  d.write("a/DOOR.ID", "id");
  ASSERT_EQ(run({pelzip(), "-a", d.file("P.QWK"), d.file("a/MESSAGES.DAT"), d.file("a/DOOR.ID")}).exit_code, 0);
  d.write("b/messages.dat", "new");
  // The packet itself among the files (as "*.*" in its directory gives) is skipped.
  RunResult r = run({pelzip(), "-a", d.file("P.QWK"), d.file("b/messages.dat"), d.file("P.QWK")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(run({"unzip", "-Z1", d.file("P.QWK")}).out, "DOOR.ID\nmessages.dat\n");
  EXPECT_EQ(run({"unzip", "-p", d.file("P.QWK"), "messages.dat"}).out, "new");
}

TEST(PelzipTest, FailedPackLeavesPacketAlone) {
  TempDir d;
  d.write("DOOR.ID", "id");
  ASSERT_EQ(run({pelzip(), "-a", d.file("P.QWK"), d.file("DOOR.ID")}).exit_code, 0);
  const std::string before = d.read("P.QWK");
  RunResult r = run({pelzip(), "-a", d.file("P.QWK"), d.file("DOOR.ID"), d.file("MISSING.DAT")});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("MISSING.DAT"), std::string::npos) << r.err;
  EXPECT_EQ(d.read("P.QWK"), before);
  EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"DOOR.ID", "P.QWK"}));  // no temporary left
}

TEST(PelzipTest, ExtractsWhatInfoZipMakes) {
  TempDir d;
  d.write("src/MYBBS.MSG", std::string(300000, 'x') + "end");
  d.write("src/sub/NOTE.TXT", "note");
  // A reply packet with a stored folder: the folder entry is skipped, the
  // file inside lands flat in the target like PKUNZIP without -d.
  ASSERT_EQ(run({"zip", "-q", "-r", d.file("MYBBS.REP"), "MYBBS.MSG", "sub"}, d.file("src")).exit_code, 0);
  fs::create_directory(d.file("out"));
  d.write("out/MYBBS.MSG", "stale");
  RunResult r = run({pelzip(), "-x", d.file("MYBBS.REP"), d.file("out")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(d.read("out/MYBBS.MSG"), d.read("src/MYBBS.MSG"));  // overwritten
  EXPECT_EQ(d.read("out/NOTE.TXT"), "note");
  EXPECT_EQ(names_in(d.file("out")), (std::vector<std::string>{"MYBBS.MSG", "NOTE.TXT"}));
}

// Hidden members, also inside a folder, are skipped with a note; the packet
// itself is good, so the exit code says so.
TEST(PelzipTest, SkipsHiddenMembers) {
  TempDir d;
  d.write("src/MYBBS.MSG", "replies");
  d.write("src/.HIDDEN", std::string(5000, 'h'));
  d.write("src/sub/.ALSO", "also");
  ASSERT_EQ(run({"zip", "-q", "-r", d.file("MYBBS.REP"), "MYBBS.MSG", ".HIDDEN", "sub"}, d.file("src")).exit_code, 0);
  fs::create_directory(d.file("out"));
  RunResult r = run({pelzip(), "-x", d.file("MYBBS.REP"), d.file("out")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(names_in(d.file("out")), std::vector<std::string>{"MYBBS.MSG"});
  EXPECT_NE(r.err.find("pelzip: .HIDDEN: hidden name skipped\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("pelzip: sub/.ALSO: hidden name skipped\n"), std::string::npos) << r.err;
}

TEST(PelzipTest, RefusesHostileMembersAndExtractsTheRest) {
  struct Case {
    const char* what;
    std::vector<std::string> member;  // Python literals: name, data, mode
    const char* message;
  };
  const Case cases[] = {
      {"absolute", {"'/tmp/pelzip-abs-test'", "b'x'", "0"}, "absolute name"},
      {"backslash absolute", {"'\\\\\\\\evil.txt'", "b'x'", "0"}, "absolute name"},
      {"drive letter", {"'C:EVIL.TXT'", "b'x'", "0"}, "drive letter"},
      {"dot dot", {"'../ESCAPE.TXT'", "b'x'", "0"}, "leading out"},
      {"inner dot dot", {"'a/../../ESCAPE.TXT'", "b'x'", "0"}, "leading out"},
      {"dos dot dot", {"'..\\\\\\\\ESCAPE.TXT'", "b'x'", "0"}, "leading out"},
      {"symlink", {"'LINK.MSG'", "b'/etc/passwd'", "0o120777"}, "symbolic link"},
      {"device", {"'DEV.MSG'", "b''", "0o020644"}, "device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    python_zip(d.file("H.REP"), {{"'GOOD.MSG'", "b'good'", "0"}, c.member, {"'LAST.MSG'", "b'last'", "0"}});
    fs::create_directory(d.file("out"));
    RunResult r = run({pelzip(), "-x", d.file("H.REP"), d.file("out")});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(names_in(d.file("out")), (std::vector<std::string>{"GOOD.MSG", "LAST.MSG"}));
    EXPECT_FALSE(fs::exists(d.file("ESCAPE.TXT")));
    EXPECT_FALSE(fs::exists("/tmp/pelzip-abs-test"));
  }
}

TEST(PelzipTest, SpecialMemberNeverBecomesASpecialFile) {
  TempDir d;
  python_zip(d.file("F.REP"), {{"'PIPE.MSG'", "b''", "0o010644"}});
  fs::create_directory(d.file("out"));
  run({pelzip(), "-x", d.file("F.REP"), d.file("out")});
  for (const auto& e : fs::directory_iterator(d.file("out"))) EXPECT_TRUE(e.is_regular_file()) << e.path();
}

TEST(PelzipTest, NeverWritesThroughALinkInTheTarget) {
  TempDir d;
  d.write("outside.txt", "precious");
  fs::create_directory(d.file("out"));
  fs::create_symlink(d.file("outside.txt"), d.file("out/MYBBS.MSG"));
  python_zip(d.file("R.REP"), {{"'MYBBS.MSG'", "b'reply'", "0"}});
  RunResult r = run({pelzip(), "-x", d.file("R.REP"), d.file("out")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(d.read("outside.txt"), "precious");
  EXPECT_FALSE(fs::is_symlink(d.file("out/MYBBS.MSG")));
  EXPECT_EQ(d.read("out/MYBBS.MSG"), "reply");
}

TEST(PelzipTest, BoundsTotalSizeAndMemberCount) {
  TempDir d;
  // 70 MiB of zeros deflate to a few tens of kilobytes.
  python_zip(d.file("BOMB.REP"), {{"'SMALL.MSG'", "b'ok'", "0"}, {"'HUGE.MSG'", "bytes(70 << 20)", "0"}});
  EXPECT_LT(fs::file_size(d.file("BOMB.REP")), 1u << 20);
  fs::create_directory(d.file("out"));
  RunResult r = run({pelzip(), "-x", d.file("BOMB.REP"), d.file("out")});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("64 MiB"), std::string::npos) << r.err;
  EXPECT_EQ(names_in(d.file("out")), std::vector<std::string>{"SMALL.MSG"});  // no partial file

  const std::string many =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "for i in range(1001): z.writestr('F%04d' % i, b'x')\n"
      "z.close()\n";
  ASSERT_EQ(run({"python3", "-c", many, d.file("MANY.REP")}).exit_code, 0);
  fs::create_directory(d.file("many"));
  r = run({pelzip(), "-x", d.file("MANY.REP"), d.file("many")});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("more than 1000 members"), std::string::npos) << r.err;
  EXPECT_EQ(names_in(d.file("many")).size(), 1000u);
}

TEST(PelzipTest, DamagedArchivesFail) {
  TempDir d;
  python_zip(d.file("OK.REP"), {{"'A.MSG'", "b'" + std::string(2000, 'a') + "'", "0"}});
  std::string bytes = d.read("OK.REP");
  ASSERT_GT(bytes.size(), 100u);
  // A flipped byte in the compressed data: a bad CRC or a bad deflate stream.
  std::string flipped = bytes;
  flipped[30 + 5 + 8] ^= 0x55;
  d.write("FLIP.REP", flipped);
  d.write("CUT.REP", bytes.substr(0, bytes.size() / 2));
  d.write("JUNK.REP", "this is not an archive at all");
  for (const char* name : {"FLIP.REP", "CUT.REP", "JUNK.REP", "NONE.REP"}) {
    SCOPED_TRACE(name);
    TempDir out;
    RunResult r = run({pelzip(), "-x", d.file(name), out.path()});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(names_in(out.path()).empty());
  }
}

TEST(PelzipTest, UsageErrors) {
  using Args = std::vector<std::string>;
  for (const Args& args : {Args{}, Args{"-a", "P.QWK"}, Args{"-x", "P.QWK"}, Args{"-q", "P.QWK", "X"}}) {
    std::vector<std::string> argv{pelzip()};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage"), std::string::npos);
  }
}

}  // namespace
}  // namespace tests
