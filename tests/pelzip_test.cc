// The door's archiver against Info-ZIP zip/unzip and against hostile
// archives built here with Python's zipfile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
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

// Runs the pelzip program as a child process, with -a to pack and -x to unpack, and judges it by
// exit code, error text and the files left on disk. Archives cross between tools both ways: unzip
// reads what pelzip packs, and pelzip unpacks what zip or Python's zipfile made. The tests work in
// temporary directories, where names_in lists what a run left, so a stray file shows up as well as
// a missing one. The binary is expected below PELORIN_BUILD_DIR, or below the current directory
// when that is unset.
std::string pelzip() {
  const char* dir = std::getenv("PELORIN_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/tools/pelzip/pelzip";
}

// A program of the system (zip, unzip, python3) found in PATH.
std::string system_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The <= lets an empty last entry be looked at too; an empty entry leaves the bare name, which
  // means the current directory. At the last entry end is the string's size, so start passes it
  // and the loop ends: for "/usr/bin:/bin", 13 characters, start is 0, 9, then 14.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (fs::is_regular_file(candidate)) return candidate.string();
    start = end + 1;
  }
  return name;
}

// Looks up argv[0] only when it has no slash, so the path from pelzip() passes through as it is.
// argv must hold at least the program. No environment entries are passed here, which is why tests
// that set a variable call run_program_capture themselves.
RunResult run(std::vector<std::string> argv, const std::string& cwd = {}) {
  if (argv[0].find('/') == std::string::npos) argv[0] = system_program(argv[0]);
  return run_program_capture(argv, {}, {}, cwd);
}

// Builds a zip with Python's zipfile: each member is (name, data, mode bits);
// mode 0 means a plain file. Sizes are given as repeat counts to keep the
// command line short: data "0*N" is N zero bytes.
void python_zip(const std::string& path, const std::vector<std::vector<std::string>>& members) {
  // The three fields are pasted in as Python source: a name brings its own quotes, and data may be
  // an expression such as bytes(70 << 20). The comma after the last tuple is legal in a Python
  // list.
  std::string list = "[";
  for (const auto& m : members) list += "(" + m[0] + "," + m[1] + "," + m[2] + "),";
  list += "]";
  // create_system 3 marks the entry as made on Unix, where the file mode sits in the upper 16 bits
  // of external_attr: 0o120777, a symbolic link, becomes 0xA1FF0000.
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
  // A failed ASSERT returns from this helper alone, so the calling test goes on and its own checks
  // may fail after it.
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Sorted because a directory iterator promises no order, and callers compare with a fixed list. It
// does not descend: a subdirectory counts as one name.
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
  // The length is given because the data holds a zero byte; from the bare literal the string would
  // end after two bytes.
  d.write("work/000.NDX", std::string("\x01\x02\x00\xff", 4));
  RunResult r = run({pelzip(), "-a", d.file("MYBBS.QWK"), d.file("work/MESSAGES.DAT"), d.file("work/CONTROL.DAT"),
                     d.file("work/000.NDX")});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // -Z1 prints one name per line in archive order, so the comparison also holds the members to the
  // order of the command line.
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

// What a packet holds, and the deflater's corners: text over several
// deflate blocks (128 KiB each), an empty file, a file smaller than a
// block, and bytes that do not compress.
std::vector<std::pair<std::string, std::string>> packet_files() {
  static const char* const words[] = {"Re: ", "offline ", "mail ", "reader ", "conference ", "sysop ", "\xE3", "\r\n"};
  // A fixed seed, since the tests call this function again to get the expected bytes; each call
  // must give the same ones.
  std::mt19937 rng(19);
  std::string text;
  while (text.size() < 1'100'000) text += words[rng() % 8];
  // Raw generator output leaves the deflater nothing to shorten. 300,000 bytes reach into a third
  // block of 131,072, as the text above reaches into a ninth.
  std::string noise(300'000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  return {{"MESSAGES.DAT", text}, {"EMPTY.NDX", ""}, {"CONTROL.DAT", "MYBBS\r\nAnytown\r\n"}, {"NOISE.BIN", noise}};
}

TEST(PelzipTest, EveryThreadCountMakesTheSamePacketThatUnzipAndLibarchiveRead) {
  TempDir d;
  // The inputs are written once, before the runs. Zip headers hold a file time, so files written
  // anew for each run could make packets differ for a reason other than the thread count.
  std::vector<std::string> paths;
  for (const auto& [name, bytes] : packet_files()) {
    d.write("work/" + name, bytes);
    paths.push_back(d.file("work/" + name));
  }
  struct Run {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> env;
  };
  // Each case shows that its way of giving the count is accepted and leaves the bytes unchanged.
  // Which count was used does not show in the output.
  const Run runs[] = {
      {"one thread", {"-t", "1"}, {}},
      {"four threads", {"-t", "4"}, {}},
      {"option written on, upper case", {"-T3"}, {}},
      {"from the environment", {}, {{"PELZIP_THREADS", "2"}}},
      {"the option over the environment", {"-t", "5"}, {{"PELZIP_THREADS", "1"}}},
      {"one per core", {}, {}},
  };
  std::string first;
  for (const Run& run_case : runs) {
    SCOPED_TRACE(run_case.what);
    TempDir out;
    std::vector<std::string> argv{pelzip(), "-a"};
    argv.insert(argv.end(), run_case.options.begin(), run_case.options.end());
    argv.push_back(out.file("MYBBS.QWK"));
    argv.insert(argv.end(), paths.begin(), paths.end());
    RunResult r = run_program_capture(argv, {}, run_case.env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    RunResult test = run({"unzip", "-t", out.file("MYBBS.QWK")});
    EXPECT_EQ(test.exit_code, 0) << test.out;
    fs::create_directory(out.file("x"));
    r = run({pelzip(), "-x", out.file("MYBBS.QWK"), out.file("x")});  // libarchive's reader
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // unzip -p sends a member's bytes alone to standard output, so empty and binary members
    // compare directly; the second check reads the files that pelzip -x wrote.
    for (const auto& [name, bytes] : packet_files()) {
      EXPECT_EQ(run({"unzip", "-p", out.file("MYBBS.QWK"), name}).out, bytes) << name;
      EXPECT_EQ(out.read("x/" + name), bytes) << name;
    }
    const std::string packet = out.read("MYBBS.QWK");
    // The first run sets the reference and so matches itself; the later ones must equal it byte
    // for byte, headers included.
    if (first.empty()) first = packet;
    EXPECT_EQ(packet, first);
  }

  // Updating keeps the big member, deflated again from what libarchive reads.
  d.write("P.QWK", first);
  d.write("new/CONTROL.DAT", "NEWBBS\r\n");
  RunResult r = run({pelzip(), "-a", "-t", "4", d.file("P.QWK"), d.file("new/CONTROL.DAT")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(run({"unzip", "-tq", d.file("P.QWK")}).exit_code, 0);
  // The replaced member gives up its third place and the new one goes to the end, while the kept
  // members hold their order.
  EXPECT_EQ(run({"unzip", "-Z1", d.file("P.QWK")}).out, "MESSAGES.DAT\nEMPTY.NDX\nNOISE.BIN\nCONTROL.DAT\n");
  EXPECT_EQ(run({"unzip", "-p", d.file("P.QWK"), "MESSAGES.DAT"}).out, packet_files()[0].second);
  EXPECT_EQ(run({"unzip", "-p", d.file("P.QWK"), "CONTROL.DAT"}).out, "NEWBBS\r\n");
}

TEST(PelzipTest, BadThreadCountIsAUsageError) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> env;
    const char* message;
  };
  // 0 lies below the accepted range and 257 above it; "4x" starts with a digit, so the whole text
  // must be a number, not just its beginning. The message names where the count came from, the
  // option or the variable.
  const Case cases[] = {
      {"zero", {"-t", "0"}, {}, "-t: not a thread count"},
      {"words", {"-t", "many"}, {}, "-t: not a thread count"},
      {"too many", {"-t", "257"}, {}, "-t: not a thread count"},
      {"trailing junk", {"-t4x"}, {}, "-t: not a thread count"},
      {"environment", {}, {{"PELZIP_THREADS", "-2"}}, "PELZIP_THREADS: not a thread count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    d.write("DOOR.ID", "id");
    std::vector<std::string> argv{pelzip(), "-a"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(d.file("P.QWK"));
    argv.push_back(d.file("DOOR.ID"));
    RunResult r = run_program_capture(argv, {}, c.env);
    // Code 2 stands for wrong usage, apart from the 1 that the full-disk test expects for a write
    // error.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
    // DOOR.ID is there and could be packed, so it is the count alone that stops the run, and it
    // must do so without leaving a packet.
    EXPECT_FALSE(fs::exists(d.file("P.QWK")));
  }
  // Unpacking deflates nothing: the variable does not stop it.
  TempDir d;
  d.write("DOOR.ID", "id");
  ASSERT_EQ(run({pelzip(), "-a", d.file("P.QWK"), d.file("DOOR.ID")}).exit_code, 0);
  fs::create_directory(d.file("x"));
  RunResult r = run_program_capture({pelzip(), "-x", d.file("P.QWK"), d.file("x")}, {}, {{"PELZIP_THREADS", "x"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(d.read("x/DOOR.ID"), "id");
}

TEST(PelzipTest, UpdateReplacesSameNamesAndKeepsOthers) {
  TempDir d;
  d.write("a/MESSAGES.DAT", "old");
  d.write("a/DOOR.ID", "id");
  ASSERT_EQ(run({pelzip(), "-a", d.file("P.QWK"), d.file("a/MESSAGES.DAT"), d.file("a/DOOR.ID")}).exit_code, 0);
  // Differs from the stored name in case only and still replaces it. The listing then shows the
  // new spelling, placed after the kept DOOR.ID.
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
  // The readable file comes before the missing one, so the failure cannot depend on the bad name
  // being first.
  RunResult r = run({pelzip(), "-a", d.file("P.QWK"), d.file("DOOR.ID"), d.file("MISSING.DAT")});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("MISSING.DAT"), std::string::npos) << r.err;
  EXPECT_EQ(d.read("P.QWK"), before);
  EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"DOOR.ID", "P.QWK"}));  // no temporary left
}

TEST(PelzipTest, FullDiskFailsThePackAndLeavesThePacketAlone) {
  TempDir d;
  std::vector<std::string> files;
  for (const auto& [name, bytes] : packet_files()) {
    d.write("work/" + name, bytes);
    files.push_back(d.file("work/" + name));
  }
  auto pack = [&](const std::string& packet) {
    std::vector<std::string> argv{pelzip(), "-a", "-t", "4", packet};
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
  };
  ASSERT_EQ(run(pack(d.file("WHOLE.QWK"))).exit_code, 0);
  // P.QWK below already holds DOOR.ID, which an update keeps. The new archive would thus be longer
  // than WHOLE.QWK, and a budget of exactly this size runs out before its end.
  const int64_t whole = static_cast<int64_t>(fs::file_size(d.file("WHOLE.QWK")));
  d.write("DOOR.ID", "id");
  ASSERT_EQ(run({pelzip(), "-a", d.file("P.QWK"), d.file("DOOR.ID")}).exit_code, 0);
  const std::string before = d.read("P.QWK");
  // The disk fills in the first header, in the big member's deflated
  // blocks, and in the central directory at the end.
  for (int64_t budget : {int64_t{10}, int64_t{100'000}, whole}) {
    SCOPED_TRACE(budget);
    RunResult r = run_program_capture(pack(d.file("P.QWK")), {},
                                      {{"PELORIN_TEST_WRITE_FAULT", std::to_string(budget) + ":nospace"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("write error"), std::string::npos) << r.err;
    EXPECT_EQ(d.read("P.QWK"), before);
    // WHOLE.QWK and work belong to the test itself; any further name would be a temporary file
    // left by the failed run.
    EXPECT_EQ(names_in(d.path()), (std::vector<std::string>{"DOOR.ID", "P.QWK", "WHOLE.QWK", "work"}));
  }
}

TEST(PelzipTest, ExtractsWhatInfoZipMakes) {
  TempDir d;
  d.write("src/MYBBS.MSG", std::string(300000, 'x') + "end");
  d.write("src/sub/NOTE.TXT", "note");
  // A reply packet with a stored folder: the folder entry is skipped, the
  // file inside lands flat in the target like PKUNZIP without -d.
  ASSERT_EQ(run({"zip", "-q", "-r", d.file("MYBBS.REP"), "MYBBS.MSG", "sub"}, d.file("src")).exit_code, 0);
  fs::create_directory(d.file("out"));
  // A shorter file already stands under the member's name, so the comparison fails if extraction
  // keeps it.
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
  // The note gives the name as stored, folder included, although extracted files land flat. The
  // dot counts in the last part of the name, not just at the start of the whole.
  EXPECT_NE(r.err.find("pelzip: sub/.ALSO: hidden name skipped\n"), std::string::npos) << r.err;
}

TEST(PelzipTest, RefusesHostileMembersAndExtractsTheRest) {
  struct Case {
    const char* what;
    std::vector<std::string> member;  // Python literals: name, data, mode
    const char* message;
  };
  // Backslashes pass through two levels of escaping: eight here are four in the Python source and
  // two in the stored name. In "a/../../ESCAPE.TXT" one step goes in and two go out, which ends
  // one level above the target even though the name starts harmlessly.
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
    // The member under test stands between two good ones; LAST.MSG in the target shows that
    // extraction goes on after a refusal.
    python_zip(d.file("H.REP"), {{"'GOOD.MSG'", "b'good'", "0"}, c.member, {"'LAST.MSG'", "b'last'", "0"}});
    fs::create_directory(d.file("out"));
    RunResult r = run({pelzip(), "-x", d.file("H.REP"), d.file("out")});
    // A refused member makes the exit code nonzero although the others were extracted, unlike a
    // hidden name, which is skipped with code 0.
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(names_in(d.file("out")), (std::vector<std::string>{"GOOD.MSG", "LAST.MSG"}));
    // out lies directly in d, so a name that climbs one level would land here, beside the target.
    EXPECT_FALSE(fs::exists(d.file("ESCAPE.TXT")));
    EXPECT_FALSE(fs::exists("/tmp/pelzip-abs-test"));
  }
}

TEST(PelzipTest, SpecialMemberNeverBecomesASpecialFile) {
  TempDir d;
  python_zip(d.file("F.REP"), {{"'PIPE.MSG'", "b''", "0o010644"}});
  fs::create_directory(d.file("out"));
  // 0o010644 is the mode of a named pipe. The exit code is left open: the member may be refused or
  // written as a plain file, and an empty target passes as well.
  run({pelzip(), "-x", d.file("F.REP"), d.file("out")});
  for (const auto& e : fs::directory_iterator(d.file("out"))) EXPECT_TRUE(e.is_regular_file()) << e.path();
}

TEST(PelzipTest, NeverWritesThroughALinkInTheTarget) {
  TempDir d;
  d.write("outside.txt", "precious");
  fs::create_directory(d.file("out"));
  // The link has the member's own name and leads out of the target. Opening that name for writing
  // would follow it and overwrite outside.txt, so the link itself has to give way to a regular
  // file.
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
  // 70 << 20 is 73,400,320 bytes, above the 67,108,864 of the 64 MiB bound, while the archive
  // stays below 1 MiB. The bound therefore has to look at unpacked size, not at the size of the
  // archive.
  EXPECT_LT(fs::file_size(d.file("BOMB.REP")), 1u << 20);
  fs::create_directory(d.file("out"));
  RunResult r = run({pelzip(), "-x", d.file("BOMB.REP"), d.file("out")});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("64 MiB"), std::string::npos) << r.err;
  EXPECT_EQ(names_in(d.file("out")), std::vector<std::string>{"SMALL.MSG"});  // no partial file

  // One member more than the bound of 1000, each a single byte, so the total size plays no part.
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
  // Going over the count ends in an error but does not undo the work: 1000 of the 1001 files stay,
  // whereas a member over the size bound leaves nothing of itself.
  EXPECT_EQ(names_in(d.file("many")).size(), 1000u);
}

TEST(PelzipTest, DamagedArchivesFail) {
  TempDir d;
  python_zip(d.file("OK.REP"), {{"'A.MSG'", "b'" + std::string(2000, 'a') + "'", "0"}});
  std::string bytes = d.read("OK.REP");
  ASSERT_GT(bytes.size(), 100u);
  // A flipped byte in the compressed data: a bad CRC or a bad deflate stream.
  std::string flipped = bytes;
  // The local header takes 30 bytes and the name "A.MSG" 5, so the compressed data starts at
  // offset 35 and this changes its ninth byte, at 43. The size check above keeps the index in
  // range.
  flipped[30 + 5 + 8] ^= 0x55;
  d.write("FLIP.REP", flipped);
  // A zip's directory stands at its end, so the first half has lost the record that closes the
  // archive.
  d.write("CUT.REP", bytes.substr(0, bytes.size() / 2));
  d.write("JUNK.REP", "this is not an archive at all");
  // NONE.REP is never written: a missing archive has to meet the same checks as a damaged one.
  for (const char* name : {"FLIP.REP", "CUT.REP", "JUNK.REP", "NONE.REP"}) {
    SCOPED_TRACE(name);
    TempDir out;
    RunResult r = run({pelzip(), "-x", d.file(name), out.path()});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_FALSE(r.err.empty());
    // Holds for FLIP.REP too, where the damage may show only once data is being unpacked: no
    // partial A.MSG may stay behind.
    EXPECT_TRUE(names_in(out.path()).empty());
  }
}

TEST(PelzipTest, UsageErrors) {
  using Args = std::vector<std::string>;
  // No arguments, -a without files, -x without a target directory, and an unknown option with
  // enough arguments after it. P.QWK is not created for these runs, since the command line alone
  // has to be refused.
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
