// Several nodes posting into one conference at once (multi_node mode): the
// test binary runs copies of itself as the posting nodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/process.h"
#include "records/run_state.h"
#include "reply/post_replies.h"
#include "reply/reply_test_board.h"
#include "spitfire/conference_table.h"

namespace reply {
namespace {

using testing::get16;
using testing::get32;
using testing::ltext_at;
using testing::Reply;

// Four processes with 100 replies each make 400 messages, the total that the parent's size and
// number checks are built on.
constexpr int kPosters = 4;
constexpr int kRepliesEach = 100;
constexpr char kPosterFlag[] = "--poster=";

// The subject identifies a reply across all posters: poster 2, reply 17 is "P2-17". The parent
// parses it back to work out which text to expect.
std::string subject_of(int poster, int k) { return "P" + std::to_string(poster) + "-" + std::to_string(k); }
// Long enough to take several .DAT blocks, and tied to its subject.
std::string text_of(int poster, int k) {
  std::string line = "Reply " + subject_of(poster, k) + " ";
  std::string out;
  while (out.size() < 300) out += line;
  // The loop always ends on a blank, so one pop is enough.
  out.pop_back();  // stored texts end without blanks
  return out;
}

// Run only as a child: posts this poster's replies into conference 1.
TEST(ConcurrentPosting, DISABLED_Poster) {
  std::string poster_arg;
  for (const std::string& a : ::testing::internal::GetArgvs())
    if (a.rfind(kPosterFlag, 0) == 0) poster_arg = a.substr(sizeof kPosterFlag - 1);
  // Without the flag there is no board to post to; the test stops here if it is run by hand
  // without it.
  ASSERT_FALSE(poster_arg.empty());
  // Split at the last colon, so the directory itself may contain colons. Names are appended to it
  // directly, so it has to end in a slash.
  size_t colon = poster_arg.rfind(':');
  const std::string dir = poster_arg.substr(0, colon);
  const int poster = std::stoi(poster_arg.substr(colon + 1));

  records::DoorConfig config;
  spitfire::ConferenceTable table;
  records::RunState run;
  testing::ReplyBoard::attach(dir, 1, config, table, run);
  run.multi_node = true;
  // Each poster has its own work directory, as all of them write a MYBBS.MSG; only the board is
  // shared.
  run.work_dir = dir + "work" + std::to_string(poster) + "/";
  std::filesystem::create_directories(run.work_dir);
  std::vector<Reply> replies;
  for (int k = 0; k < kRepliesEach; ++k) {
    Reply r;
    r.subject = subject_of(poster, k);
    r.text = text_of(poster, k);
    replies.push_back(r);
  }
  host::write_file(run.work_dir + "MYBBS.MSG", testing::message_file(replies));
  records::UserSettings caller;
  testing::RecordingView view;
  StopPoint stop;
  const ReplyCall call = testing::reply_call(config, run, caller, table, view);
  EXPECT_EQ(post_replies(call, testing::unchecked_packet(config, run), stop).count, kRepliesEach);
}

TEST(ConcurrentPosting, EveryReplyLandsOnceWithItsOwnNumber) {
  testing::ReplyBoard board(1);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // Each thread writes only its own element, so no lock is needed; the values are read after the
  // joins.
  std::vector<int> codes(kPosters, -1);
  std::vector<std::thread> nodes;
  nodes.reserve(kPosters);
  for (int p = 0; p < kPosters; ++p) {
    // p is captured by value because the loop changes it while earlier threads are still running.
    nodes.emplace_back([&, p] {
      int err = 0;
      codes[p] =
          host::run_child({self, "--gtest_filter=ConcurrentPosting.DISABLED_Poster", "--gtest_also_run_disabled_tests",
                           kPosterFlag + board.dir().path() + ":" + std::to_string(p)},
                          host::ChildStreams(), &err);
    });
  }
  for (std::thread& t : nodes) t.join();
  for (int p = 0; p < kPosters; ++p) EXPECT_EQ(codes[p], 0) << "poster " << p;

  const int total = kPosters * kRepliesEach;
  const std::string idx = board.read_base(1, ".IDX");
  const std::string ptr = board.read_base(1, ".PTR");
  const std::string dat = board.read_base(1, ".DAT");
  // These stop the test on a mismatch, because the loop below reads both files at fixed offsets:
  // 16 bytes per .IDX entry and 256 per .PTR record.
  ASSERT_EQ(idx.size(), static_cast<size_t>(total) * 16);
  ASSERT_EQ(ptr.size(), static_cast<size_t>(total) * 256);
  std::set<std::string> seen;
  std::map<int, int> last_k;  // per poster: its replies keep their order
  int64_t blocks_used = 0;
  for (int i = 0; i < total; ++i) {
    SCOPED_TRACE(i);
    std::string rec = ptr.substr(i * 256, 256);
    // Both files must number the messages 1 to 400 in record order, so a number given out twice or
    // skipped fails here.
    EXPECT_EQ(get32(idx, i * 16 + 8), i + 1);
    EXPECT_EQ(get32(rec, 166), i + 1);
    const std::string subject = ltext_at(rec, 111);
    EXPECT_TRUE(seen.insert(subject).second) << subject;
    // stoi stops at the dash: "2-17" gives 2.
    const int poster = std::stoi(subject.substr(1));
    const int k = std::stoi(subject.substr(subject.find('-') + 1));
    // Looked up with count first, since last_k[poster] would create a 0 and reply 0 would then
    // fail the comparison.
    if (last_k.count(poster)) {
      EXPECT_GT(k, last_k[poster]);
    }
    last_k[poster] = k;
    EXPECT_EQ(board.text_of(1, rec), text_of(poster, k));
    // Start block plus block count, in 128-byte blocks, must not reach past the end of the file.
    EXPECT_LE((get16(rec, 160) + get16(rec, 162)) * 128, static_cast<int>(dat.size()));
    blocks_used += get16(rec, 162);
  }
  EXPECT_EQ(static_cast<int>(seen.size()), total);
  // The texts fill the .DAT file without overlapping.
  EXPECT_EQ(blocks_used * 128, static_cast<int64_t>(dat.size()));
}

}  // namespace
}  // namespace reply
