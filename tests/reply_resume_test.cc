// A reply packet whose posting is cut short, by kill -9 at random moments or
// by an error part-way, is posted whole by the later runs of the event: every
// reply once, and at most the one reply that was being written when the door
// died twice. The caller's record in USERS.PEL is what tells the next run how
// far the last one got.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/testing/child_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

namespace fs = std::filesystem;

constexpr char kCaller[] = "JOHN CALLER";
constexpr int kWaitMs = 120000;

std::string subject_of(int j) { return "R" + std::to_string(j); }

// The progress a stored record shows in bytes 125-127: -1 for none, else
// the count of replies in.
int replies_in(const std::string& record) {
  const uint32_t v = static_cast<uint8_t>(record[125]) | (static_cast<uint8_t>(record[126]) << 8) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(record[127])) << 16);
  return (v & 0x800000u) ? static_cast<int>(v & 0x7FFFFFu) : -1;
}

// True once the process has stopped itself (state T in /proc), within ms.
bool wait_stopped(pid_t pid, int ms) {
  for (int waited = 0; waited < ms; waited += 2) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class ReplyResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_programs({"zip"});
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    DoorSys d;
    d.com = "COM0:";
    d.name = kCaller;
    install_mail_home(home_, {}, d);
    write_message_base(msgs_dir(home_), 1, {});
    write_message_base(msgs_dir(home_), 2, {});
    home_.write_home("USERS.PEL", caller_record(kCaller, {{1, 1}, {2, 1}}, ' '));
    fs::create_directories(local_dir());
  }

  std::string local_dir() const { return home_.root() + "LOCAL/"; }

  void write_packet(const std::vector<Reply>& replies) {
    write_file(local_dir() + "MAILBBS.MSG", reply_message_file(kBbsId, replies));
    ASSERT_TRUE(zip_files(local_dir(), "MAILBBS.REP", {"MAILBBS.MSG"}));
    fs::remove(local_dir() + "MAILBBS.MSG");
  }

  host::testing::ChildOptions event_options() const {
    return home_.door_options({home_.door_sys_path(), "PELORIN.CNF", "EVENT"});
  }

  // Each event starts on an empty work directory, whatever a killed run left
  // there; packets it left in LOCALDIR are taken away as the other side would.
  void tidy_after_run() {
    for (const auto& e : fs::directory_iterator(work_dir(home_))) fs::remove_all(e.path());
    for (const auto& e : fs::directory_iterator(local_dir()))
      if (e.path().filename() != "MAILBBS.REP") fs::remove(e.path());
  }

  int run_event(const std::string& write_fault = "") {
    auto env = home_.env();
    if (!write_fault.empty()) env.emplace_back("PELORIN_TEST_WRITE_FAULT", write_fault);
    auto r = host::testing::run_program_capture(event_options().argv, "", env, home_.home(), kWaitMs);
    tidy_after_run();
    return r.exit_code;
  }

  std::string caller() const { return home_.user_records().at(0); }
  std::vector<std::string> log_lines_of_last_run() const {
    std::vector<std::string> lines;
    std::string log = read_file(door_log(home_));
    size_t at = log.rfind("Pelorin Auto-Pilot");
    if (at == std::string::npos) return lines;
    for (size_t end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(log.substr(at, end - at));
    return lines;
  }
  bool last_run_logged(const std::string& line) const {
    auto lines = log_lines_of_last_run();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Subjects of a base in .PTR record order. (Whether .IDX and .PTR agree
  // after a kill is the appender's business, checked by its own tests.)
  std::vector<std::string> subjects(int conference) const {
    std::vector<std::string> out;
    for (const StoredMessage& m : read_base(msgs_dir(home_), conference).messages) out.push_back(m.subject);
    return out;
  }

  DoorHome home_;
};

// 2,000 replies; the door is killed at random moments while it posts them,
// and the event is run again after each kill, until one run goes through.
TEST_F(ReplyResumeTest, KilledWhilePostingEveryReplyLandsOnceButTheOneInFlight) {
  constexpr int kReplies = 2000;
  constexpr int kKills = 12;
  std::vector<Reply> replies;
  for (int j = 1; j <= kReplies; ++j) {
    Reply r;
    r.subject = subject_of(j);
    r.text = "Reply " + std::to_string(j) + " of the long packet.";
    replies.push_back(r);
  }
  write_packet(replies);

  const unsigned seed = std::random_device{}();
  RecordProperty("seed", static_cast<int>(seed));
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::vector<int> targets;
  targets.reserve(kKills);
  std::uniform_int_distribution<int> pick(1, kReplies - 1);
  for (int k = 0; k < kKills; ++k) targets.push_back(pick(rng));
  std::sort(targets.begin(), targets.end());

  const std::string ptr = msgs_dir(home_) + base_file(1, ".PTR");
  // The reply being written when each kill struck (1-based): the record's
  // count of replies in, plus one. Only these may be there twice.
  std::set<int> in_flight;
  int kills = 0;
  for (int target : targets) {
    if (static_cast<int>(fs::file_size(ptr) / 256) >= target) continue;  // passed already
    host::testing::ChildSession s;
    ASSERT_TRUE(s.start(event_options())) << s.error();
    while (s.running() && static_cast<int>(fs::file_size(ptr) / 256) < target && !s.line_closed_by_child())
      s.read_for(1);
    ASSERT_EQ(::kill(s.pid(), SIGKILL), 0);
    const int code = s.wait_exit(kWaitMs);
    tidy_after_run();
    if (code != 128 + SIGKILL) break;  // it finished before the kill struck
    ++kills;
    const int in = replies_in(caller());
    if (in < 0) {  // the kill struck after the posting, in the scan
      EXPECT_GE(static_cast<int>(fs::file_size(ptr) / 256), kReplies) << "no packet in progress, yet not all in";
      break;
    }
    EXPECT_LE(in, static_cast<int>(fs::file_size(ptr) / 256));
    in_flight.insert(in + 1);
  }
  RecordProperty("kills", kills);
  EXPECT_GT(kills, 0);

  ASSERT_EQ(run_event(), 0);
  EXPECT_EQ(replies_in(caller()), -1) << "the packet is taken";

  // Every reply in packet order; a reply appears a second time only right
  // after itself, and only when it was the one in flight at a kill.
  std::map<std::string, int> times;
  int expected = 1;
  int doubled = 0;
  for (const std::string& subject : subjects(1)) {
    ++times[subject];
    if (subject == subject_of(expected)) {
      ++expected;
      continue;
    }
    ASSERT_EQ(subject, subject_of(expected - 1)) << "out of order after " << subject_of(expected - 1);
    EXPECT_TRUE(in_flight.count(expected - 1)) << subject << " doubled but was not in flight at a kill";
    ++doubled;
  }
  EXPECT_EQ(expected, kReplies + 1) << "replies missing from " << subject_of(expected);
  EXPECT_LE(doubled, kills);
  for (const auto& [subject, n] : times) EXPECT_LE(n, 2) << subject;
  RecordProperty("doubled", doubled);

  // Once through, the same packet is a duplicate.
  ASSERT_EQ(run_event(), 0);
  EXPECT_TRUE(last_run_logged("* Rejecting Duplicate REP packet."));
  EXPECT_EQ(static_cast<int>(subjects(1).size()), kReplies + doubled);
}

// "Message base full" part-way: the replies before it stay, the packet is
// not taken, and once the sysop has made room the next event posts the rest.
TEST_F(ReplyResumeTest, AnErrorPartWayLeavesTheRestForTheNextRun) {
  std::vector<Reply> replies(5);
  const int conference[] = {1, 1, 2, 1, 2};
  for (size_t i = 0; i < replies.size(); ++i) {
    replies[i].conference = conference[i];
    replies[i].subject = subject_of(static_cast<int>(i + 1));
  }
  write_packet(replies);
  // Conference 2's text file reaches the last block a message may start at.
  const std::string dat2 = msgs_dir(home_) + base_file(2, ".DAT");
  fs::resize_file(dat2, 65536 * 128);

  ASSERT_EQ(run_event(), 0);
  EXPECT_EQ(subjects(1), (std::vector<std::string>{"R1", "R2"}));
  EXPECT_TRUE(subjects(2).empty());
  EXPECT_TRUE(last_run_logged("TEXT40")) << read_file(door_log(home_));
  EXPECT_EQ(replies_in(caller()), 2);

  // Still full: nothing more goes in, nothing is posted twice.
  ASSERT_EQ(run_event(), 0);
  EXPECT_FALSE(last_run_logged("* Rejecting Duplicate REP packet."));
  EXPECT_EQ(subjects(1), (std::vector<std::string>{"R1", "R2"}));
  EXPECT_EQ(replies_in(caller()), 2);

  write_message_base(msgs_dir(home_), 2, {});
  ASSERT_EQ(run_event(), 0);
  EXPECT_EQ(subjects(1), (std::vector<std::string>{"R1", "R2", "R4"}));
  EXPECT_EQ(subjects(2), (std::vector<std::string>{"R3", "R5"}));
  EXPECT_TRUE(last_run_logged("Reply packet resumed after its first 2 replies"));
  EXPECT_EQ(replies_in(caller()), -1);

  ASSERT_EQ(run_event(), 0);
  EXPECT_TRUE(last_run_logged("* Rejecting Duplicate REP packet."));
  EXPECT_EQ(subjects(1).size() + subjects(2).size(), 5u);
}

// One run of six replies to conference 1 interrupted at a chosen write, by a
// kill or a full disk; then a run that goes through. Each reply is in the
// base once, but those named.
struct Interruption {
  const char* what;
  const char* write_fault;  // PELORIN_TEST_WRITE_FAULT of the first run
  bool kill;                // kill -9 once it stopped there
  std::vector<std::string> doubled;
};

class ReplyInterruptionTest : public ReplyResumeTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(ReplyInterruptionTest, TheNextRunPostsTheRestOnce) {
  const Interruption& c = GetParam();
  constexpr int kReplies = 6;
  std::vector<Reply> replies(kReplies);
  for (int j = 1; j <= kReplies; ++j) replies[static_cast<size_t>(j - 1)].subject = subject_of(j);
  write_packet(replies);

  if (c.kill) {
    host::testing::ChildOptions o = event_options();
    o.env.emplace_back("PELORIN_TEST_WRITE_FAULT", c.write_fault);
    host::testing::ChildSession s;
    ASSERT_TRUE(s.start(o)) << s.error();
    ASSERT_TRUE(wait_stopped(s.pid(), kWaitMs)) << "never reached the write";
    ASSERT_EQ(::kill(s.pid(), SIGKILL), 0);
    EXPECT_EQ(s.wait_exit(kWaitMs), 128 + SIGKILL);
    tidy_after_run();
  } else {
    run_event(c.write_fault);
  }
  EXPECT_LT(subjects(1).size(), static_cast<size_t>(kReplies)) << "the fault struck too late";

  ASSERT_EQ(run_event(), 0);
  std::vector<std::string> expected;
  for (int j = 1; j <= kReplies; ++j) {
    expected.push_back(subject_of(j));
    if (std::count(c.doubled.begin(), c.doubled.end(), subject_of(j))) expected.push_back(subject_of(j));
  }
  EXPECT_EQ(subjects(1), expected);
  EXPECT_EQ(replies_in(caller()), -1);
  ASSERT_EQ(run_event(), 0);
  EXPECT_TRUE(last_run_logged("* Rejecting Duplicate REP packet."));
}

// USERS.PEL takes 128 bytes for the mark before the first reply and 128
// after each reply; each reply here is one 128-byte text block.
INSTANTIATE_TEST_SUITE_P(
    Points, ReplyInterruptionTest,
    ::testing::Values(Interruption{"killed before the packet is marked", "0:stop:USERS.PEL", true, {}},
                      Interruption{
                          "killed after reply 3 went in, before its count", "384:stop:USERS.PEL", true, {"R3"}},
                      Interruption{"killed before reply 4's text", "384:stop:SFMSG01.DAT", true, {}},
                      Interruption{"disk full at reply 4's text", "384:nospace:SFMSG01.DAT", false, {}},
                      Interruption{"disk full at the count of reply 3", "384:nospace:USERS.PEL", false, {"R3"}}),
    [](const ::testing::TestParamInfo<Interruption>& info) {
      std::string name;
      bool up = true;
      for (const char* p = info.param.what; *p; ++p) {
        if (!std::isalnum(static_cast<unsigned char>(*p))) {
          up = true;
          continue;
        }
        name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        up = false;
      }
      return name;
    });

}  // namespace
}  // namespace tests::mail
