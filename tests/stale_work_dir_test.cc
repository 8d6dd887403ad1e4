// What a killed run leaves behind is never taken for the next run's own:
// a configured WORKDIR starts empty, and the TMPn.$$$ folders and copy
// temporaries of dead runs go while those of live nodes stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/dir_lock.h"
#include "host/file_copy.h"
#include "records/text_entries.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/message_base.h"
#include "tests/support/reply_packet.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

namespace fs = std::filesystem;
using host::testing::run_program_capture;

host::testing::RunResult run_event(const SampleBoard& board) {
  return run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(), board.home(),
                             60000);
}

// A dead run's reply packet, half-packed archive and personal index lie in
// WORKDIR. The event posts the reply waiting in LOCALDIR, and its packet
// carries none of the dead run's files.
TEST(StaleWorkDir, IsEmptiedBeforeTheEvent) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  const std::string work = board.scratch() + "work/";
  fs::create_directories(work);
  write_file(board.home() + "PELORIN.CNF", read_file(board.home() + "PELORIN.CNF") + "WORKDIR=" + work + "\r\n");

  Reply dead;
  dead.subject = "From the dead run";
  ASSERT_TRUE(write_reply_packet(work + "SAMPLE.REP", board.bbsid(), {dead}, board.scratch()));
  write_file(work + "SAMPLE.QWK.pz0", "half an archive");
  const std::string stale_index = "STALE";  // one PERSONAL.NDX record of 5 bytes
  write_file(work + "PERSONAL.NDX", stale_index);
  write_file(work + ".SAMPLE.QWK.4242.0" + host::kTemporarySuffix, "an unfinished copy");

  Reply waiting;
  waiting.subject = "Waiting in LOCALDIR";
  ASSERT_TRUE(write_reply_packet(board.local_dir() + "SAMPLE.REP", board.bbsid(), {waiting}, board.scratch()));
  const int before = message_count(board.msgs(), 1);

  auto run = run_event(board);
  ASSERT_EQ(run.exit_code, 0) << run.err;

  ASSERT_EQ(message_count(board.msgs(), 1), before + 1) << read_file(board.callers_log());
  EXPECT_EQ(message_subject(board.msgs(), 1, before), "Waiting in LOCALDIR");
  const std::string unpacked = board.scratch() + "packet/";
  ASSERT_TRUE(unpack_packet(board.local_dir() + "SAMPLE.QWK", unpacked));
  EXPECT_FALSE(file_exists(unpacked + "SAMPLE.QWK.pz0"));
  EXPECT_FALSE(file_exists(unpacked + "SAMPLE.REP"));
  if (file_exists(unpacked + "PERSONAL.NDX")) {
    EXPECT_EQ(read_file(unpacked + "PERSONAL.NDX").find(stale_index), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(work)) << "the run leaves its WORKDIR empty";
}

// Two nodes that share a WORKDIR would mix two callers' packets: while one
// holds it, another run is refused it and empties nothing.
TEST(StaleWorkDir, ALiveRunsWorkDirIsNotTaken) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  const std::string work = board.scratch() + "work/";
  fs::create_directories(work);
  write_file(board.home() + "PELORIN.CNF", read_file(board.home() + "PELORIN.CNF") + "WORKDIR=" + work + "\r\n");
  write_file(work + "MESSAGES.DAT", "the live node's packet");
  host::DirLock live;
  ASSERT_TRUE(live.acquire(work));

  auto env = board.env();
  env.push_back({"PELORIN_CLOCK_SCALE", "10"});  // the fatal error's pause
  auto run =
      run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", env, board.home(), 60000);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(read_file(work + "MESSAGES.DAT"), "the live node's packet");
  const auto lines = log_lines(board.callers_log());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    " + board.text(records::kTextWorkDirUnusable)), lines.end())
      << read_file(board.callers_log());
  EXPECT_FALSE(file_exists(board.local_dir() + "SAMPLE.QWK"));
}

// A killed run's TMP1.$$$ (its lock free) and an older door's TMP3.$$$
// (no lock at all) go; a live node's TMP2.$$$ stays, files and all. So also
// when the run itself works in a configured WORKDIR.
TEST(StaleTempDir, RemovedBesideALiveNodesOne) {
  for (bool configured : {false, true}) {
    SCOPED_TRACE(configured ? "WORKDIR" : "TMPn.$$$");
    SampleBoard board;
    ASSERT_TRUE(board.ok());
    if (configured) {
      write_file(board.home() + "PELORIN.CNF",
                 read_file(board.home() + "PELORIN.CNF") + "WORKDIR=" + board.scratch() + "work/\r\n");
    }
    const std::string dead = board.home() + "TMP1.$$$/";
    const std::string live = board.home() + "TMP2.$$$/";
    const std::string old = board.home() + "TMP3.$$$/";
    for (const std::string& d : {dead, live, old}) {
      fs::create_directories(d);
      write_file(d + "MESSAGES.DAT", "packet of " + d);
      write_file(d + "SAMPLE.QWK.pz0", "half an archive");
    }
    {
      host::DirLock killed;
      ASSERT_TRUE(killed.acquire(dead));
    }
    host::DirLock node;
    ASSERT_TRUE(node.acquire(live));

    auto run = run_event(board);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(file_exists(board.local_dir() + "SAMPLE.QWK"));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(read_file(live + "MESSAGES.DAT"), "packet of " + live);
    EXPECT_TRUE(file_exists(live + "SAMPLE.QWK.pz0"));
    // The event's own temporary directory is gone too.
    for (const auto& e : fs::directory_iterator(board.home())) {
      if (e.is_directory() && e.path() != fs::path(live).parent_path()) {
        EXPECT_NE(e.path().filename().string().rfind("TMP", 0), 0u) << e.path() << " left";
      }
    }
  }
}

// A run killed between a local copy and its rename left the copy under
// its hidden name in LOCALDIR or HomeDir. The next run removes those of
// processes that are gone and keeps one whose process still lives.
TEST(StaleCopy, DeadRunsTemporariesGoLiveOnesStay) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  const std::string dead = std::to_string(gone), live = std::to_string(::getpid());
  const struct {
    std::string path;
    bool stays;
  } cases[] = {
      {board.local_dir() + ".SAMPLE.QWK." + dead + ".0" + host::kTemporarySuffix, false},
      {board.home() + ".SAMPLE.QWK." + dead + ".1" + host::kTemporarySuffix, false},
      {board.local_dir() + ".SAMPLE.QWK." + live + ".0" + host::kTemporarySuffix, true},
      {board.home() + ".SAMPLE.REP." + live + ".0" + host::kTemporarySuffix, true},
  };
  for (const auto& c : cases) write_file(c.path, "a whole packet");
  auto run = run_event(board);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(file_exists(board.local_dir() + "SAMPLE.QWK"));
  for (const auto& c : cases) EXPECT_EQ(file_exists(c.path), c.stays) << c.path;
}

}  // namespace
}  // namespace tests
