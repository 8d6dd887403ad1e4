// A node killed (kill -9) or out of disk in the middle of posting, then run
// again: the message base stays aligned for readers and for the next
// writer. Checked record by record: every .IDX record has its .PTR record
// with the same number, numbers run on without a gap, every text lies
// inside the .DAT file and is the text of its reply.
//
// The door is halted at chosen bytes of the base files with the write-fault
// seam (PELORIN_TEST_WRITE_FAULT, "stop": the process stops itself there and
// the test kills it), and killed at random moments of a large packet.
// Whether the replies of the interrupted packet are posted again, or only
// the rest of them, is not looked at here: only the base. A closing packet
// posted after each interruption makes sure that a writer comes after it.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

namespace fs = std::filesystem;
using host::testing::ChildSession;
using host::testing::run_program_capture;

constexpr char kCaller[] = "JOHN CALLER";
constexpr int kBaseMessages = 3;

std::string subject_of(int j) { return "Reply " + std::to_string(j); }

// One to five blocks of text, lines under 72 columns.
std::string reply_text(int j) {
  std::string text;
  for (int l = 0; l <= j % 9; ++l) {
    if (l) text += '\n';
    text += "Reply " + std::to_string(j) + ", line " + std::to_string(l) + " of a packet posted in pieces.";
  }
  return text;
}

class InterruptedPostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_programs({"zip", "unzip"});
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    setup_.conferences = {{"General"}};
    setup_.users = {"SYSOP", kCaller};
    DoorSys d;
    d.com = "COM0:";
    d.name = kCaller;
    d.record = 1;
    install_mail_home(home_, setup_, d);
    write_base();
  }

  virtual void write_base() {
    std::vector<Message> base;
    for (int i = 1; i <= kBaseMessages; ++i) {
      base.push_back({"SYSOP", "ALL", "Base " + std::to_string(i), "Base text " + std::to_string(i)});
      stored_["Base " + std::to_string(i)] = "Base text " + std::to_string(i);
    }
    write_message_base(msgs_dir(home_), 1, base, 4);
  }

  // The caller's reply packet of count replies, waiting in LOCALDIR, and
  // the caller's record as before any packet came.
  void write_packet(int count) {
    std::vector<Reply> replies;
    for (int j = 1; j <= count; ++j) {
      Reply r;
      r.to = "ALL";
      r.from = kCaller;
      r.subject = subject_of(j);
      r.text = reply_text(j);
      replies.push_back(r);
      stored_[r.subject] = stored_reply_text(r.text);
    }
    home_.write_home("USERS.PEL", caller_record(kCaller, {{1, 1}}, ' '));
    write_rep(replies);
  }

  // Another packet of one reply, which the next run must post: whatever
  // the earlier runs left, this append finds it.
  void write_closing_packet() {
    Reply r;
    r.to = "ALL";
    r.from = kCaller;
    r.subject = "Closing reply";
    r.text = "Posted after the interrupted run.";
    stored_[r.subject] = stored_reply_text(r.text);
    write_rep({r});
  }

  void write_rep(const std::vector<Reply>& replies) {
    const std::string local = home_.root() + "LOCAL/";
    write_file(local + "MAILBBS.MSG", reply_message_file(kBbsId, replies));
    ASSERT_TRUE(zip_files(local, "MAILBBS.REP", {"MAILBBS.MSG"}));
    fs::remove(local + "MAILBBS.MSG");
  }

  std::vector<std::string> args() const { return {home_.door_sys_path(), "EVENT"}; }

  host::testing::RunResult run_door() const {
    // A dead run's work files are another matter; the event starts clean.
    fs::remove_all(work_dir(home_));
    return run_program_capture(home_.door_options(args()).argv, "", home_.env(), home_.home(), 120000);
  }

  // Starts the door with a write fault armed in its environment.
  bool start_door(ChildSession* child, const std::string& fault) const {
    fs::remove_all(work_dir(home_));
    host::testing::ChildOptions o = home_.door_options(args());
    o.env.push_back({"PELORIN_TEST_WRITE_FAULT", fault});
    return child->start(o);
  }

  // Whether the door has stopped (or ended), looked at without reaping it.
  static bool stopped(const ChildSession& child, bool* ended) {
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(child.pid()), &info, WSTOPPED | WEXITED | WNOHANG | WNOWAIT) != 0) {
      *ended = true;
      return false;
    }
    *ended = info.si_pid != 0 && info.si_code != CLD_STOPPED;
    return info.si_pid != 0 && info.si_code == CLD_STOPPED;
  }

  // Waits until the door has stopped itself at its fault; false when it
  // ended first or did not get there in time.
  static bool wait_stopped(const ChildSession& child, int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool ended = false;
    while (std::chrono::steady_clock::now() < until && !ended) {
      if (stopped(child, &ended)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static void kill_door(ChildSession& child) {
    ::kill(child.pid(), SIGKILL);
    EXPECT_EQ(child.wait_exit(10000), 128 + SIGKILL);
  }

  // Runs the event again with the same packet, then once more with a
  // closing packet, and checks the base record by record: empty when
  // aligned and whole and the closing reply is the newest message.
  std::string run_again_and_check() {
    auto again = run_door();
    if (again.exit_code != 0) return "the run after: exit " + std::to_string(again.exit_code) + " " + again.err;
    write_closing_packet();
    auto closing = run_door();
    if (closing.exit_code != 0) return "the closing run: exit " + std::to_string(closing.exit_code) + " " + closing.err;

    const StoredBase base = read_base(msgs_dir(home_), 1);
    std::string p = base.problems;
    for (size_t i = 0; i < base.messages.size(); ++i) {
      const StoredMessage& m = base.messages[i];
      if (m.number != static_cast<int32_t>(i + 1)) {
        p += "record " + std::to_string(i) + " numbered " + std::to_string(m.number) + "; ";
        break;
      }
      auto e = stored_.find(m.subject);
      if (e == stored_.end() || e->second != m.text) {
        p += "message " + std::to_string(m.number) + " (" + m.subject + ") not its reply's text; ";
        break;
      }
    }
    if (base.messages.empty() || base.messages.back().subject != "Closing reply")
      p += "the closing reply is not last; ";
    return p;
  }

  size_t records(const char* ext, size_t size) const {
    std::error_code ec;
    const auto bytes = fs::file_size(msgs_dir(home_) + base_file(1, ext), ec);
    return ec ? 0 : static_cast<size_t>(bytes) / size;
  }

  MailSetup setup_;
  DoorHome home_;
  std::map<std::string, std::string> stored_;  // subject -> text as the base stores it
};

// Killed at a chosen point of an append, then the event runs again.
TEST_F(InterruptedPostTest, KilledAtAChosenPointOfAnAppend) {
  const struct {
    const char* point;
    std::string fault;
    size_t idx_ahead;  // .IDX records past the last whole .PTR record at the kill
  } cases[] = {
      {"after the .IDX write of the first reply", "0:stop:SFMSG01.DAT", 1},
      {"after the .DAT write of the first reply", "0:stop:SFMSG01.PTR", 1},
      {"inside a .DAT write a few replies on", "600:stop:SFMSG01.DAT", 1},
      {"inside the .PTR write of the fourth reply", std::to_string(3 * 256 + 100) + ":stop:SFMSG01.PTR", 1},
      {"inside the .IDX write of the second reply", "24:stop:SFMSG01.IDX", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    write_base();
    write_packet(6);
    ChildSession child;
    ASSERT_TRUE(start_door(&child, c.fault)) << child.error();
    ASSERT_TRUE(wait_stopped(child, 60000)) << child.stderr_output();
    kill_door(child);
    EXPECT_EQ(records(".IDX", 16), records(".PTR", 256) + c.idx_ahead) << "killed where the case says";

    EXPECT_EQ(run_again_and_check(), "");
  }
}

// A large packet, the door killed at random moments while it posts, run
// again after each kill. Every other kill comes at a random byte of one of
// the base files (the door stops itself there), the others at a random
// moment once the base has grown by a random number of messages.
TEST_F(InterruptedPostTest, KilledAtRandomMomentsOfALargePacket) {
  constexpr int kReplies = 1500;
  constexpr int kKills = 12;
  write_packet(kReplies);
  std::mt19937 random(20240607);
  int kills = 0, orphans = 0;
  for (int round = 0; round < kKills; ++round) {
    std::string fault;
    size_t target = 0;
    if (round % 2 == 1) {
      const struct {
        const char* ext;
        int size;
      } files[] = {{".IDX", 16}, {".DAT", 128}, {".PTR", 256}};
      const auto& f = files[std::uniform_int_distribution<int>(0, 2)(random)];
      const int budget = std::uniform_int_distribution<int>(0, 200 * f.size * (f.size == 128 ? 3 : 1))(random);
      fault = std::to_string(budget) + ":stop:" + base_file(1, f.ext);
    } else {
      target = records(".PTR", 256) + std::uniform_int_distribution<size_t>(1, 300)(random);
    }
    ChildSession child;
    ASSERT_TRUE(start_door(&child, fault)) << child.error();
    bool ended = false;
    if (!fault.empty()) {
      ended = !wait_stopped(child, 60000);
    } else {
      for (int i = 0; i < 60000 && !ended && records(".PTR", 256) < target; ++i) {
        stopped(child, &ended);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (!ended)
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    }
    if (ended) {  // nothing left to post
      child.wait_exit(10000);
      break;
    }
    kill_door(child);
    ++kills;
    // What a reader meets between the kill and the next run: at most one
    // index record past the headers, the rest aligned.
    const size_t idx = records(".IDX", 16), ptr = records(".PTR", 256);
    EXPECT_LE(idx, ptr + 1) << "round " << round;
    orphans += idx > ptr;
  }
  EXPECT_GT(kills, 0);
  RecordProperty("kills", kills);
  RecordProperty("kills_between_index_and_header", orphans);

  EXPECT_EQ(run_again_and_check(), "");
}

// The disk fills at chosen bytes of the base files: the door says so and
// stops posting; once there is space the next run leaves an aligned base.
TEST_F(InterruptedPostTest, DiskFullWhilePostingLeavesABaseTheNextRunAligns) {
  const struct {
    const char* ext;
    int64_t budget;
  } cases[] = {
      {".IDX", 16 * 2 + 5},
      {".DAT", 128 * 7 + 60},
      {".PTR", 256 * 3 + 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    write_base();
    write_packet(6);
    fs::remove_all(work_dir(home_));
    auto opts = home_.door_options(args());
    auto env = home_.env();
    env.push_back({"PELORIN_TEST_WRITE_FAULT", std::to_string(c.budget) + ":nospace:" + base_file(1, c.ext)});
    auto full = run_program_capture(opts.argv, "", env, home_.home(), 120000);
    EXPECT_EQ(full.exit_code, 0) << full.err;
    const std::string log = read_file(door_log(home_));
    EXPECT_NE(log.find(base_file(1, c.ext) + ": No space left on device"), std::string::npos) << log;
    EXPECT_LE(records(".IDX", 16), records(".PTR", 256) + 1);

    EXPECT_EQ(run_again_and_check(), "");
  }
}

// The same on a real full disk: the base on a small tmpfs, where the
// machine lets the test mount one.
class TmpfsPostTest : public InterruptedPostTest {
 protected:
  void write_base() override {
    mount_point_ = msgs_dir(home_);
    fs::create_directories(mount_point_);
    if (::mount("pelorin-test", mount_point_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      mount_error_ = errno;
      return;
    }
    mounted_ = true;
    InterruptedPostTest::write_base();
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
  }
  bool grow() { return ::mount("pelorin-test", mount_point_.c_str(), "tmpfs", MS_REMOUNT, "size=4m") == 0; }

  std::string mount_point_;
  bool mounted_ = false;
  int mount_error_ = 0;
};

TEST_F(TmpfsPostTest, FullTmpfsWhilePostingLeavesABaseTheNextRunAligns) {
  if (!mounted_) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mount_error_);
  write_packet(400);  // some 140 KiB of text and headers: more than the disk holds
  auto full = run_door();
  EXPECT_EQ(full.exit_code, 0) << full.err;
  const std::string log = read_file(door_log(home_));
  EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
  EXPECT_LE(records(".IDX", 16), records(".PTR", 256) + 1);

  ASSERT_TRUE(grow());
  EXPECT_EQ(run_again_and_check(), "");
}

}  // namespace
}  // namespace tests::mail
