/*
 * Checks how outside programs are run for a caller and how packets are copied, with the small
 * helpers around both: the kept screen window, splitting a command into words and turning seconds
 * into charged minutes. The program tests share a fixture with a configuration, a call and a
 * temporary work directory. They start real children and judge them by the returned code, the
 * files the child wrote and the text captured from stderr. The copy tests look at the returned
 * status, the bytes of the target and the names left in the directory.
 */
#include "services/run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "doorio/doorio.h"
#include "host/env.h"
#include "host/process.h"
#include "host/screen.h"
#include "host/testing/fake_env.h"
#include "host/testing/temp_dir.h"
#include "host/write_fault.h"
#include "records/config.h"

namespace services {
namespace {

// The window is taken from and put back into the screen it was handed:
// the caller rows as they were, the status rows as they are now.
TEST(KeptCallerWindowTest, PutsBackTheCallerRowsOfItsScreen) {
  host::Screen screen;
  for (int r = 0; r < host::kScreenRows; ++r) host::screen_write_at(screen, r, 0, "row " + std::to_string(r), 7);
  // The constructor takes the snapshot, so it has to stand between the two fills; made after the
  // second one, it would keep the "shell" rows.
  const KeptCallerWindow window(screen);
  for (int r = 0; r < host::kScreenRows; ++r) host::screen_write_at(screen, r, 0, "shell", 7);
  // Cleared so that the last check passes only if restore() itself marks the screen for redrawing.
  screen.dirty = false;
  window.restore();
  // Six characters are compared, so a one-digit row needs a trailing blank: row 7 reads "row 7 ",
  // while row 12 fills all six with "row 12".
  for (int r = 0; r <= 22; ++r)
    EXPECT_EQ(host::screen_row_text(screen, r).substr(0, 6), "row " + std::to_string(r) + (r < 10 ? " " : "")) << r;
  for (int r = 23; r < host::kScreenRows; ++r) EXPECT_EQ(host::screen_row_text(screen, r).substr(0, 5), "shell") << r;
  EXPECT_TRUE(screen.dirty);
}

TEST(SplitCommandTest, WordsAtBlanks) {
  // The pattern stays one word here; matching it against files is left to run_program.
  EXPECT_EQ(split_command("pelzip -a /w/MYBBS.QWK /w/*.*"),
            (std::vector<std::string>{"pelzip", "-a", "/w/MYBBS.QWK", "/w/*.*"}));
  // A run of blanks is one separator, and blanks at either end give no empty words.
  EXPECT_EQ(split_command("  sz   -q  X "), (std::vector<std::string>{"sz", "-q", "X"}));
  EXPECT_TRUE(split_command("   ").empty());
  // With a limit of 3 the fourth word is dropped, not joined to the third.
  EXPECT_EQ(split_command("a b c d", 3), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RunProgramTest, MinutesCharged) {
  // The charge is the number of full minutes as a negative value, the rest dropped: 119 seconds
  // give -1 and 120 give -2.
  const std::pair<long, int> cases[] = {{0, 0}, {59, 0}, {60, -1}, {90, -1}, {119, -1}, {120, -2}, {3600, -60}};
  for (auto [seconds, minutes] : cases) EXPECT_EQ(charged_minutes(seconds), minutes) << seconds;
}

// Gives each test a fresh work directory, the default configuration and the user name that the
// console texts quote. The tests append names and patterns straight to work.path(), which ends in
// a slash.
class RunProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    records::config_defaults(config);
    program.user_name = "JOHN DOE";
    program.work_dir = work.path();
  }
  host::testing::TempDir work;
  records::DoorConfig config;
  ProgramCall program;
};

TEST_F(RunProgramFixture, ExitCodeAndTheConsoleTexts) {
  // Set to a known text so that the check after the run can show that the message is still the
  // same.
  doorio::door_set_normal_exit_message("  Returning to SPITFIRE . . .\n");
  testing::internal::CaptureStderr();
  // The child's own exit code comes back unchanged.
  EXPECT_EQ(run_program(config, program, {"sh", "-c", "exit 3"}), 3);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("- Shelling out for JOHN DOE\n"), std::string::npos) << err;
  EXPECT_NE(err.find("- Shelling in...\r\n"), std::string::npos) << err;
  EXPECT_EQ(doorio::door_normal_exit_message(), "  Returning to SPITFIRE . . .\n");

  // Parsed over the same configuration, SWAP changes the console wording from shelling to
  // swapping. run_command takes the command as one string, where run_program takes the words.
  records::parse_config_text(config, "SWAP=/tmp\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_command(config, program, "sh -c true"), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" Swapping out for JOHN DOE\n"), std::string::npos) << err;
  EXPECT_NE(err.find(" Swapping in...\r\n"), std::string::npos) << err;
}

TEST_F(RunProgramFixture, MissingProgramDoesNotRun) {
  testing::internal::CaptureStderr();
  // A child's exit code lies between 0 and 255, so -1 can't be mistaken for a program that ran and
  // failed.
  EXPECT_EQ(run_program(config, program, {"no-such-program-pelorin", "x"}), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("* Error [2] during spawn: no-such-program-pelorin: No such file or directory\n"),
            std::string::npos)
      << err;
}

TEST_F(RunProgramFixture, WildcardsExpandAndProtocolsRunInWorkDir) {
  // Written in reverse order, so that the sorted result below does not simply follow the order of
  // creation.
  work.write("B.MSG", "");
  work.write("A.DAT", "");
  // args.txt would match the pattern too, but the shell creates it only when the child runs, after
  // the pattern has been expanded, so it is not in its own list.
  std::string list = work.file("args.txt");
  testing::internal::CaptureStderr();
  // Archivers see the files a pattern matches, sorted.
  EXPECT_EQ(run_program(config, program, {"sh", "-c", "echo \"$@\" > " + list, "sh", work.path() + "*.*"}), 0);
  EXPECT_EQ(work.read("args.txt"), work.file("A.DAT") + " " + work.file("B.MSG") + "\n");
  // A protocol runs in WorkDir.
  EXPECT_EQ(run_program(config, program, {"sh", "-c", "pwd > where.txt"}, ProgramKind::kProtocol), 0);
  testing::internal::GetCapturedStderr();
  std::string where = work.read("where.txt");
  // pwd ends with a newline, which is cut off, and prints no closing slash, which is added to
  // match work.path().
  EXPECT_EQ(where.substr(0, where.size() - 1) + "/", work.path());
}

// A protocol talks to the caller over the caller's line: here sz sends a
// packet over one end of a socket pair to rz on the other.
TEST_F(RunProgramFixture, ProtocolGetsTheCallersLine) {
  if (host::find_program("sz").empty() || host::find_program("rz").empty()) GTEST_SKIP() << "lrzsz missing";
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  host::testing::TempDir caller;
  std::string packet;
  // The bytes run from 0 to 250, control characters included. As 251 does not divide the usual
  // block sizes, a lost or repeated block shifts the pattern: 1024 bytes shift it by 20.
  for (int i = 0; i < 30000; ++i) packet.push_back(static_cast<char>(i % 251));
  work.write("NIGHTOWL.QWK", packet);
  // Port 1 finds its line through this variable, here an open descriptor given by number. It is
  // set before the thread starts and removed after the join, because the environment must not
  // change while another thread may read it.
  setenv("PELORIN_COM1", ("fd:" + std::to_string(sv[0])).c_str(), 1);
  program.port = 1;
  // No exit code is -2, so a receiver that stored no result shows up in the check.
  int rz_result = -2;
  // Both ends of the transfer wait for each other and run_command returns only when sz is done, so
  // rz needs its own thread. It works in a separate directory, so the file it receives can't be
  // the one that was sent.
  std::thread receiver([&] {
    host::ChildStreams streams;
    streams.input_fd = sv[1];
    streams.output_fd = sv[1];
    streams.working_dir = caller.path();
    int err = 0;
    rz_result = host::run_child({host::find_program("rz"), "-b", "-q", "-y"}, streams, &err);
  });
  testing::internal::CaptureStderr();
  int sz_result = run_command(config, program, "sz -b -q " + work.file("NIGHTOWL.QWK"), ProgramKind::kProtocol);
  testing::internal::GetCapturedStderr();
  // The join comes before the descriptors are closed, since rz still uses sv[1], and before
  // rz_result is read, since the thread writes it.
  receiver.join();
  unsetenv("PELORIN_COM1");
  close(sv[0]);
  close(sv[1]);
  EXPECT_EQ(sz_result, 0);
  EXPECT_EQ(rz_result, 0);
  EXPECT_EQ(caller.read("NIGHTOWL.QWK"), packet);
}

// A directory is listed in no fixed order, so the names are sorted before they are compared with a
// fixed list.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct CopyCase {
  bool overwrite;
  bool shared;
};

TEST(CopyFileTest, BothModes) {
  const CopyCase cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.overwrite) + "/" + std::to_string(c.shared));
    // A new directory for each case keeps files of earlier cases out of the list of names checked
    // at the end.
    host::testing::TempDir dir;
    std::string big;
    // As 7 is odd, the narrowed values go through all 256 bytes, NUL, CR, LF and Ctrl-Z among
    // them, so a copy made by text rules would differ.
    for (int i = 0; i < 50000; ++i) big.push_back(static_cast<char>(i * 7));
    dir.write("SRC.QWK", big);
    // A fresh target, several blocks long.
    EXPECT_TRUE(copy_file(dir.file("SRC.QWK"), dir.file("NEW.QWK"), c.overwrite, c.shared).ok());
    EXPECT_EQ(dir.read("NEW.QWK"), big);
    // An existing target: kept without overwrite, replaced with it.
    dir.write("OLD.QWK", "old contents that are longer than nothing");
    const host::Status r = copy_file(dir.file("SRC.QWK"), dir.file("OLD.QWK"), c.overwrite, c.shared);
    if (c.overwrite) {
      EXPECT_TRUE(r.ok());
      EXPECT_EQ(dir.read("OLD.QWK"), big);
    } else {
      EXPECT_FALSE(r.ok());
      EXPECT_EQ(dir.read("OLD.QWK"), "old contents that are longer than nothing");
    }
    // The name list below also shows that the failed copy left no T behind.
    EXPECT_FALSE(copy_file(dir.file("MISSING"), dir.file("T"), c.overwrite, c.shared).ok());
    // Never onto itself: the source would be lost.
    EXPECT_FALSE(copy_file(dir.file("SRC.QWK"), dir.file("SRC.QWK"), true, c.shared).ok());
    EXPECT_EQ(dir.read("SRC.QWK"), big);
    // The temporaries the copies were written under are gone.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"NEW.QWK", "OLD.QWK", "SRC.QWK"}));
  }
}

// A copy that cannot be written leaves no file of the target's name and no
// temporary, and says why.
TEST(CopyFileTest, FailedCopyLeavesNothingAndTellsWhy) {
  host::testing::TempDir dir;
  dir.write("SRC.QWK", std::string(30000, 'q'));
  for (bool shared : {false, true}) {
    // A missing target directory gives ENOENT just as a missing source does. Only the path in the
    // status tells them apart, so source_missing must answer false here and true for NONE.QWK
    // below.
    host::Status r = copy_file(dir.file("SRC.QWK"), dir.file("GONE/SRC.QWK"), true, shared);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), ENOENT);
    EXPECT_EQ(r.path(), dir.file("GONE/SRC.QWK"));
    EXPECT_FALSE(source_missing(r, dir.file("SRC.QWK")));
    r = copy_file(dir.file("NONE.QWK"), dir.file("T.QWK"), true, shared);
    EXPECT_EQ(r.error(), ENOENT);
    EXPECT_EQ(r.path(), dir.file("NONE.QWK"));
    EXPECT_TRUE(source_missing(r, dir.file("NONE.QWK")));
    dir.write("OLD.QWK", "kept");
    r = copy_file(dir.file("SRC.QWK"), dir.file("OLD.QWK"), false, shared);
    EXPECT_EQ(r.error(), EEXIST);
    EXPECT_EQ(r.path(), dir.file("OLD.QWK"));
    EXPECT_EQ(dir.read("OLD.QWK"), "kept");
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"OLD.QWK", "SRC.QWK"}));
}

// A disk that fills part-way: the old target stays whole, a new one never
// appears, and no temporary is left.
TEST(CopyFileTest, FullDiskKeepsTheOldTarget) {
  host::testing::TempDir dir;
  dir.write("SRC.QWK", std::string(50000, 'n'));
  dir.write("OLD.QWK", "the earlier packet");
  host::testing::FakeEnv env;
  // Declared after env, so it is destroyed first, while the fake it points to still exists.
  host::ScopedEnv installed(&env);
  for (bool shared : {false, true}) {
    // The fault applies to names with the temporary suffix and strikes at 30000 of the 50000
    // bytes, when part of the copy is already written.
    env.write_faults().arm({host::kTemporarySuffix, 30000, host::WriteFault::Action::kNoSpace});
    const host::Status r = copy_file(dir.file("SRC.QWK"), dir.file("OLD.QWK"), true, shared);
    EXPECT_EQ(r.error(), ENOSPC);
    // The write fails on the temporary, yet the status names the target, the path the caller
    // passed in.
    EXPECT_EQ(r.path(), dir.file("OLD.QWK"));
    EXPECT_FALSE(copy_file(dir.file("SRC.QWK"), dir.file("NEW.QWK"), false, shared).ok());
    // Cleared so that the next round starts with just the one fault it arms.
    env.write_faults().clear();
  }
  EXPECT_EQ(dir.read("OLD.QWK"), "the earlier packet");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"OLD.QWK", "SRC.QWK"}));
}

// The owner-only copy is 0600 even where it replaces a file anyone could read.
TEST(CopyFileTest, OwnerOnlyCopy) {
  host::testing::TempDir dir;
  dir.write("SRC.QWK", "private mail");
  dir.write("HOME.QWK", "last caller's mail");
  // chmod is not subject to the umask, so the old file is surely 0644; a copy that took over the
  // mode of the file it replaces would fail below.
  ASSERT_EQ(chmod(dir.file("HOME.QWK").c_str(), 0644), 0);
  for (const char* target : {"HOME.QWK", "FRESH.QWK"}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(copy_file(dir.file("SRC.QWK"), dir.file(target), true, false, host::Access::kOwnerOnly).ok());
    EXPECT_EQ(dir.read(target), "private mail");
    struct stat st;
    ASSERT_EQ(stat(dir.file(target).c_str(), &st), 0);
    // st_mode also holds the file type, which the mask removes: 0100600 becomes 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

}  // namespace
}  // namespace services
