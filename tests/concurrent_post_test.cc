// Several nodes post into one conference at the same moment while others
// read it: Auto-Pilot runs of pelorin in multi-node mode (each with its own
// NODEn.CNF, work directory and LOCALDIR holding a reply packet), a scanning
// node run again and again, and a reader in the test looking at the files.
// Every reply must land exactly once under a number of its own, the three
// files must agree, and nobody may see a message that is not whole.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/file.h"
#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

namespace fs = std::filesystem;
using host::testing::run_program_capture;

constexpr int kPosters = 4;
constexpr int kRepliesEach = 150;
constexpr int kBaseMessages = 5;
constexpr int kScannerNode = kPosters + 1;

std::string caller_name(int node) {
  return node == kScannerNode ? "SCAN CALLER" : "NODE" + std::to_string(node) + " CALLER";
}

std::string subject_of(int node, int j) { return "N" + std::to_string(node) + " R" + std::to_string(j); }

// Texts of different lengths (one to six blocks), lines under 72 columns so
// the packet writer never breaks them.
std::string reply_text(int node, int j) {
  std::string text;
  const int lines = 1 + (j * 7 + node * 3) % 12;
  for (int l = 0; l < lines; ++l) {
    if (l) text += '\n';
    text += "Node " + std::to_string(node) + " reply " + std::to_string(j) + " line " + std::to_string(l) +
            " of the concurrent posting run.";
  }
  return text;
}

// Text as MESSAGES.DAT carries it: E3 line ends, one after the last line.
std::string packet_text(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? '\xE3' : c;
  return out + '\xE3';
}

struct Expected {
  std::string from;
  std::string stored;  // as the base stores it
  std::string packet;  // as a packet carries it
};

class ConcurrentPostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_programs({"zip", "unzip"});
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    MailSetup setup;
    setup.conferences = {{"General"}};
    setup.users = {"SYSOP"};
    for (int node = 1; node <= kScannerNode; ++node) setup.users.push_back(caller_name(node));
    install_mail_home(home_, setup);

    std::vector<Message> base;
    for (int i = 1; i <= kBaseMessages; ++i) {
      const std::string subject = "Base " + std::to_string(i);
      const std::string text = "Base text " + std::to_string(i);
      base.push_back({"SYSOP", "ALL", subject, text});
      expected_[subject] = {"SYSOP", text, packet_text(text)};
    }
    write_message_base(msgs_dir(home_), 1, base, 8);

    std::string users;
    for (int node = 1; node <= kScannerNode; ++node) {
      const std::string n = std::to_string(node);
      MailSetup node_setup = setup;
      node_setup.work_dir = "C:\\WORK" + n + "\\";
      node_setup.local_dir = "C:\\LOCAL" + n + "\\";
      node_setup.log = "C:\\NODE" + n + ".LOG";
      home_.write_home("NODE" + n + ".CNF", mail_config(node_setup));
      fs::create_directories(local_dir(node));
      DoorSys d;
      d.com = "COM0:";
      d.name = caller_name(node);
      d.record = node;
      d.main_dir = home_.main_dir();
      d.gen_dir = home_.gen_dir();
      write_file(door_sys(node), door_sys_text(d));
      users += caller_record(caller_name(node), {{1, 1}}, ' ');
    }
    home_.write_home("USERS.PEL", users);

    for (int node = 1; node <= kPosters; ++node) {
      std::vector<Reply> replies;
      for (int j = 1; j <= kRepliesEach; ++j) {
        Reply r;
        r.to = "ALL";
        r.from = caller_name(node);
        r.subject = subject_of(node, j);
        r.text = reply_text(node, j);
        replies.push_back(r);
        expected_[r.subject] = {caller_name(node), stored_reply_text(r.text), packet_text(r.text)};
      }
      write_file(local_dir(node) + "MAILBBS.MSG", reply_message_file(kBbsId, replies));
      ASSERT_TRUE(zip_files(local_dir(node), "MAILBBS.REP", {"MAILBBS.MSG"}));
      fs::remove(local_dir(node) + "MAILBBS.MSG");
    }
  }

  std::string local_dir(int node) const { return home_.root() + "LOCAL" + std::to_string(node) + "/"; }
  std::string door_sys(int node) const { return home_.gen_dir() + "NODE" + std::to_string(node) + "/DOOR.SYS"; }

  host::testing::RunResult run_node(int node) const {
    const std::string n = std::to_string(node);
    return run_program_capture({build_path("door/pelorin"), door_sys(node), "NODE" + n + ".CNF", "EVENT"}, "",
                               home_.env(), home_.home(), 120000);
  }
  // The node as a sysop starts it from an event without naming a
  // configuration: the door reads PELORIN.CNF in its directory.
  host::testing::RunResult run_node_without_cnf(int node) const {
    return run_program_capture({build_path("door/pelorin"), door_sys(node), "EVENT"}, "", home_.env(), home_.home(),
                               120000);
  }

  // The packet a node left in its LOCALDIR: message numbers, checked whole.
  std::vector<int> take_packet(int node, std::string* problems) {
    const std::string qwk = local_dir(node) + "MAILBBS.QWK";
    std::vector<int> numbers;
    if (!file_exists(qwk)) return numbers;
    const std::string dir = home_.root() + "unpacked" + std::to_string(node) + "-" + std::to_string(++unpacked_) + "/";
    if (!unzip_to(qwk, dir)) {
      *problems += "node " + std::to_string(node) + ": packet does not unpack; ";
      return numbers;
    }
    fs::remove(qwk);
    std::string layout;
    for (const PacketMessage& m : parse_messages_dat(read_file(dir + "MESSAGES.DAT"), &layout)) {
      numbers.push_back(m.number);
      auto e = expected_.find(m.subject);
      if (e == expected_.end()) {
        *problems += "node " + std::to_string(node) + ": unknown message " + m.subject + "; ";
      } else if (m.text != e->second.packet || m.from != e->second.from) {
        *problems += "node " + std::to_string(node) + ": message " + std::to_string(m.number) + " (" + m.subject +
                     ") not whole; ";
      }
    }
    *problems += layout;
    fs::remove_all(dir);
    return numbers;
  }

  // One look at the files as a reader without locks has them: .PTR first,
  // then .DAT and .IDX, so every header seen must have its text and index.
  std::string snapshot_problems() {
    const std::string ptr = read_file(msgs_dir(home_) + base_file(1, ".PTR"));
    const std::string dat = read_file(msgs_dir(home_) + base_file(1, ".DAT"));
    const std::string idx = read_file(msgs_dir(home_) + base_file(1, ".IDX"));
    std::ostringstream p;
    const size_t headers = ptr.size() / 256;
    if (idx.size() / 16 < headers) p << "a header without its index record; ";
    for (size_t i = 0; i < headers; ++i) {
      const std::string r = ptr.substr(i * 256, 256);
      const std::string subject = r.substr(112, static_cast<uint8_t>(r[111]));
      const int first = static_cast<uint8_t>(r[160]) | (static_cast<uint8_t>(r[161]) << 8);
      const int blocks = static_cast<uint8_t>(r[162]) | (static_cast<uint8_t>(r[163]) << 8);
      std::string text;
      for (int b = first; b < first + blocks && static_cast<size_t>(b + 1) * 128 <= dat.size(); ++b) {
        const size_t at = static_cast<size_t>(b) * 128;
        text += dat.substr(at + 1, std::min<size_t>(127, static_cast<uint8_t>(dat[at])));
      }
      auto e = expected_.find(subject);
      if (e == expected_.end() || e->second.stored != text) {
        p << "header " << i << " (" << subject << ") not whole; ";
        break;
      }
    }
    return p.str();
  }

  DoorHome home_;
  std::map<std::string, Expected> expected_;
  int unpacked_ = 0;
};

TEST_F(ConcurrentPostTest, EveryReplyLandsOnceUnderItsOwnNumber) {
  // The test holds the region past the .IDX end, as a node in the middle of
  // an append does, until every poster has its replies unpacked: then they
  // all meet at the lock and post side by side.
  host::File gate;
  ASSERT_TRUE(gate.open(msgs_dir(home_) + base_file(1, ".IDX"), host::OpenMode::kReadWrite));
  const int64_t idx_end = gate.size();
  ASSERT_TRUE(gate.lock_region(idx_end, 16));

  std::atomic<int> posters_left{kPosters};
  std::vector<host::testing::RunResult> results(kPosters + 1);
  std::vector<std::thread> posters;
  for (int node = 1; node <= kPosters; ++node) {
    posters.emplace_back([&, node] {
      results[static_cast<size_t>(node)] = run_node(node);
      --posters_left;
    });
  }

  // The scanning node, run after run while the posters work; each run takes
  // what is new since its last packet.
  std::string scan_problems;
  std::vector<int> scanned;
  int scanner_runs = 0;
  std::string scanner_errors;
  std::thread scanner([&] {
    do {
      auto r = run_node(kScannerNode);
      ++scanner_runs;
      if (r.exit_code != 0) scanner_errors += "exit " + std::to_string(r.exit_code) + ": " + r.err + "; ";
      for (int n : take_packet(kScannerNode, &scan_problems)) scanned.push_back(n);
    } while (posters_left > 0);
  });

  int unpacked = 0;
  for (int i = 0; i < 250 && unpacked < kPosters; ++i) {
    unpacked = 0;
    for (int node = 1; node <= kPosters; ++node)
      unpacked += file_exists(home_.root() + "WORK" + std::to_string(node) + "/MAILBBS.MSG");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  gate.unlock_region(idx_end, 16);
  gate.close();

  std::string reader_problems;
  int looks = 0;
  while (posters_left > 0) {
    // The first look that finds something is the one to show.
    if (reader_problems.empty()) reader_problems = snapshot_problems();
    ++looks;
  }
  for (auto& t : posters) t.join();
  scanner.join();

  for (int node = 1; node <= kPosters; ++node) {
    EXPECT_EQ(results[static_cast<size_t>(node)].exit_code, 0)
        << "node " << node << ": " << results[static_cast<size_t>(node)].err;
  }
  EXPECT_EQ(scanner_errors, "");
  EXPECT_EQ(reader_problems, "") << looks << " looks";

  // The base: every reply once, numbers 1..N in order, the files agreeing.
  const StoredBase base = read_base(msgs_dir(home_), 1);
  EXPECT_EQ(base.problems, "");
  const size_t total = kBaseMessages + kPosters * kRepliesEach;
  ASSERT_EQ(base.messages.size(), total);
  std::set<std::string> subjects;
  int switches = 0;  // neighbours posted by different nodes: the runs overlapped
  for (size_t i = 0; i < base.messages.size(); ++i) {
    const StoredMessage& m = base.messages[i];
    EXPECT_EQ(m.number, static_cast<int32_t>(i + 1));
    EXPECT_EQ(m.thread, m.number);
    EXPECT_TRUE(subjects.insert(m.subject).second) << m.subject << " posted twice";
    auto e = expected_.find(m.subject);
    ASSERT_NE(e, expected_.end()) << m.subject;
    EXPECT_EQ(m.text, e->second.stored) << m.subject;
    EXPECT_EQ(m.from, e->second.from) << m.subject;
    if (i > 0 && m.from != base.messages[i - 1].from) ++switches;
  }
  RecordProperty("node_switches", switches);
  RecordProperty("posters_at_the_gate", unpacked);
  RecordProperty("reader_looks", looks);
  RecordProperty("scanner_runs", scanner_runs);
  // Posts of one node keep their packet order.
  for (int node = 1; node <= kPosters; ++node) {
    int last = 0;
    for (const StoredMessage& m : base.messages) {
      if (m.from != caller_name(node)) continue;
      const int j = std::stoi(m.subject.substr(m.subject.find('R') + 1));
      EXPECT_GT(j, last) << m.subject;
      last = j;
    }
    EXPECT_EQ(last, kRepliesEach) << "node " << node;
  }

  // One more scan once everything is in; then the scanning caller has had
  // every message exactly once, and its pointer is the newest number.
  auto last = run_node(kScannerNode);
  EXPECT_EQ(last.exit_code, 0) << last.err;
  for (int n : take_packet(kScannerNode, &scan_problems)) scanned.push_back(n);
  EXPECT_EQ(scan_problems, "");
  std::multiset<int> seen(scanned.begin(), scanned.end());
  for (int n = 1; n <= static_cast<int>(total); ++n) {
    EXPECT_EQ(seen.count(n), 1u) << "message " << n << " reached the scanning caller " << seen.count(n) << " times";
  }
  EXPECT_EQ(read_last_read(msgs_dir(home_), 1, kScannerNode), static_cast<int>(total));

  // Each poster scanned after posting, while the others were still at it:
  // its packet is whole messages and holds everything its new pointer covers.
  for (int node = 1; node <= kPosters; ++node) {
    std::string problems;
    std::vector<int> got = take_packet(node, &problems);
    EXPECT_EQ(problems, "") << "node " << node;
    const int pointer = read_last_read(msgs_dir(home_), 1, node);
    std::set<int> have(got.begin(), got.end());
    EXPECT_EQ(have.size(), got.size()) << "node " << node << " got a message twice";
    for (int n = 1; n <= pointer; ++n) EXPECT_TRUE(have.count(n)) << "node " << node << " skipped message " << n;
    EXPECT_LE(got.empty() ? 0 : *have.rbegin(), pointer) << "node " << node;
  }
}

// One node started without its .CNF (the plain event line) beside nodes
// started with theirs: it posts under the same locks, so no two messages
// share a number and no two texts share a block.
TEST_F(ConcurrentPostTest, ANodeStartedWithoutItsCnfPostsBesideLockedNodes) {
  home_.write_home("PELORIN.CNF", home_.read_home("NODE1.CNF"));
  host::File gate;
  ASSERT_TRUE(gate.open(msgs_dir(home_) + base_file(1, ".IDX"), host::OpenMode::kReadWrite));
  const int64_t idx_end = gate.size();
  ASSERT_TRUE(gate.lock_region(idx_end, 16));

  std::vector<host::testing::RunResult> results(kPosters + 1);
  std::vector<std::thread> posters;
  for (int node = 1; node <= kPosters; ++node) {
    posters.emplace_back(
        [&, node] { results[static_cast<size_t>(node)] = node == 1 ? run_node_without_cnf(node) : run_node(node); });
  }
  // Everyone meets at the gate before any of them may post.
  for (int i = 0; i < 250; ++i) {
    int unpacked = 0;
    for (int node = 1; node <= kPosters; ++node)
      unpacked += file_exists(home_.root() + "WORK" + std::to_string(node) + "/MAILBBS.MSG");
    if (unpacked == kPosters) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  gate.unlock_region(idx_end, 16);
  gate.close();
  for (auto& t : posters) t.join();
  for (int node = 1; node <= kPosters; ++node) {
    EXPECT_EQ(results[static_cast<size_t>(node)].exit_code, 0)
        << "node " << node << ": " << results[static_cast<size_t>(node)].err;
  }

  const StoredBase base = read_base(msgs_dir(home_), 1);
  EXPECT_EQ(base.problems, "");
  ASSERT_EQ(base.messages.size(), static_cast<size_t>(kBaseMessages + kPosters * kRepliesEach));
  std::set<std::string> subjects;
  for (size_t i = 0; i < base.messages.size(); ++i) {
    const StoredMessage& m = base.messages[i];
    EXPECT_EQ(m.number, static_cast<int32_t>(i + 1));
    EXPECT_TRUE(subjects.insert(m.subject).second) << m.subject << " posted twice";
    auto e = expected_.find(m.subject);
    ASSERT_NE(e, expected_.end()) << m.subject;
    EXPECT_EQ(m.text, e->second.stored) << m.subject;
  }
}

// Another writer (the BBS, another node) in the middle of an append has
// written the index record but not yet the text and header. A scan at that
// moment does not see the message; it must not move the caller's pointer
// past it either, or the caller never gets it.
TEST_F(ConcurrentPostTest, MessageHalfAppendedDuringAScanIsNotSkipped) {
  const std::string dir = msgs_dir(home_);
  auto le32 = [](int32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
      b[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return b;
  };
  const int32_t next = kBaseMessages + 1;
  write_file(dir + base_file(1, ".IDX"),
             read_file(dir + base_file(1, ".IDX")) + le32(0) + le32(0) + le32(next) + le32(next));

  auto first = run_node(kScannerNode);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  std::string problems;
  std::vector<int> got = take_packet(kScannerNode, &problems);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(read_last_read(dir, 1, kScannerNode), kBaseMessages) << "the pointer passed a message the scan never read";

  // The other writer finishes: text, then header.
  const std::string text = "Late text";
  expected_["Late one"] = {"SYSOP", text, packet_text(text)};
  std::string dat = read_file(dir + base_file(1, ".DAT"));
  const int first_block = static_cast<int>(dat.size() / 128);
  std::string block(128, '\0');
  block[0] = static_cast<char>(text.size());
  block.replace(1, text.size(), text);
  write_file(dir + base_file(1, ".DAT"), dat + block);
  std::string r(256, '\0');
  r[0] = 17;
  r.replace(1, 17, "12-20-26 03:00:00");
  auto put_l = [&](size_t at, const std::string& t) {
    r[at] = static_cast<char>(t.size());
    r.replace(at + 1, t.size(), t);
  };
  put_l(18, "SYSOP");
  put_l(49, "ALL");
  put_l(80, "ALL");
  put_l(111, "Late one");
  r[160] = static_cast<char>(first_block & 0xFF);
  r[161] = static_cast<char>(first_block >> 8);
  r[162] = 1;
  r[164] = 1;
  r.replace(166, 4, le32(next));
  r.replace(170, 4, le32(next));
  write_file(dir + base_file(1, ".PTR"), read_file(dir + base_file(1, ".PTR")) + r);

  auto second = run_node(kScannerNode);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  for (int n : take_packet(kScannerNode, &problems)) got.push_back(n);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "every message reaches the caller once";
  EXPECT_EQ(read_last_read(dir, 1, kScannerNode), next);
}

// Callers new to the door on every node at once: each gets a record of its
// own in the shared USERS.PEL, and the replies of all of them land.
TEST_F(ConcurrentPostTest, NewCallersOnEveryNodeGetRecordsOfTheirOwn) {
  fs::remove(home_.home() + "USERS.PEL");
  std::vector<host::testing::RunResult> results(kScannerNode + 1);
  std::vector<std::thread> nodes;
  for (int node = 1; node <= kScannerNode; ++node) {
    nodes.emplace_back([&, node] { results[static_cast<size_t>(node)] = run_node(node); });
  }
  for (auto& t : nodes) t.join();
  for (int node = 1; node <= kScannerNode; ++node) {
    EXPECT_EQ(results[static_cast<size_t>(node)].exit_code, 0)
        << "node " << node << ": " << results[static_cast<size_t>(node)].err;
  }
  std::multiset<std::string> names;
  for (const std::string& r : home_.user_records()) names.insert(parse_user(r).name);
  EXPECT_EQ(names.size(), static_cast<size_t>(kScannerNode));
  for (int node = 1; node <= kScannerNode; ++node) EXPECT_EQ(names.count(caller_name(node)), 1u) << caller_name(node);
  const StoredBase base = read_base(msgs_dir(home_), 1);
  EXPECT_EQ(base.problems, "");
  EXPECT_EQ(base.messages.size(), static_cast<size_t>(kBaseMessages + kPosters * kRepliesEach));
}

}  // namespace
}  // namespace tests::mail
