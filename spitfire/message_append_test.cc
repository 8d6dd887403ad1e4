// Appending messages: numbering, text blocks, reply links and region locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "host/env.h"
#include "host/fs.h"
#include "host/testing/fake_env.h"
#include "host/write_fault.h"
#include "records/run_state.h"
#include "records/text_entries.h"
#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"
#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

using testing::block;
using testing::BoardDir;
using testing::headers;
using testing::idx_bytes;
using testing::le16;
using testing::le32;
using testing::ptr_bytes;
using testing::PtrSpec;

NewMessage message(std::string_view text, int32_t reference = 0) {
  NewMessage m;
  set_post_date_time(&m.header, "03-04-27", "12:34", "05/06/27", "07:08:09");
  m.header.from.set("Joe Caller");
  m.header.to.set("Sysop");
  m.header.to_copy.set("Sysop");
  m.header.subject.set("Re: test");
  m.from_crc = 0x11111111;
  m.to_crc = 0x22222222;
  m.reference = reference;
  m.text = text;
  return m;
}

PtrSpec posted_spec(int32_t number, int32_t thread, int first_block, int blocks, int conference = 1) {
  PtrSpec p;
  p.date = "03-04-27";
  p.time = "12:34:00";
  p.from = "Joe Caller";
  p.to = "Sysop";
  p.subject = "Re: test";
  p.number = number;
  p.thread_number = thread;
  p.first_block = first_block;
  p.blocks = blocks;
  p.conference = conference;
  return p;
}

class AppendTest : public ::testing::Test {
 protected:
  BoardDir board;
};

TEST_F(AppendTest, FirstMessageOfAnEmptyBaseIsNumberOne) {
  board.write_base(1, "", "", "", "");
  const AppendOutcome out = append_message(board.table(), 1, message("Hello\x01 World"));
  ASSERT_EQ(out.result, AppendResult::kPosted);
  EXPECT_EQ(out.number, 1);
  EXPECT_EQ(board.read("SFMSG01.IDX"), idx_bytes(1, 1, 0x11111111, 0x22222222));
  EXPECT_EQ(board.read("SFMSG01.DAT"), block("Hello\x01 World"));
  EXPECT_EQ(board.read("SFMSG01.PTR"), ptr_bytes(posted_spec(1, 1, 0, 1)));
  EXPECT_EQ(board.table().entries[0].high_number, 1);
}

TEST_F(AppendTest, NumberFollowsTheLastIndexRecordAndTextGoesAtTheEnd) {
  PtrSpec old;
  old.number = 41;
  old.thread_number = 41;
  old.blocks = 2;
  const std::string dat = block("x") + block("y");
  board.write_base(7, dat, ptr_bytes(old), idx_bytes(41, 41), "");
  const AppendOutcome out = append_message(board.table(), 7, message("abc   "));  // trailing blanks are cut
  ASSERT_EQ(out.result, AppendResult::kPosted);
  EXPECT_EQ(out.number, 42);
  EXPECT_EQ(board.read("SFMSG07.DAT"), dat + block("abc"));
  EXPECT_EQ(board.read("SFMSG07.PTR"), ptr_bytes(old) + ptr_bytes(posted_spec(42, 42, 2, 1, 7)));
}

TEST_F(AppendTest, PartialBlockAtTheDatEndIsPaddedToABlock) {
  board.write_base(1, block("x") + "tail", "", "", "");
  ASSERT_EQ(append_message(board.table(), 1, message("abc")).result, AppendResult::kPosted);
  EXPECT_EQ(board.read("SFMSG01.DAT"), block("x") + "tail" + std::string(124, '\0') + block("abc"));
  EXPECT_EQ(board.read("SFMSG01.PTR").substr(160, 4), le16(2) + le16(1));
}

TEST_F(AppendTest, TextIsSplitIntoBlocksOf127) {
  const struct {
    size_t length;
    int blocks;
    int last_used;
  } cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {127, 1, 127},
      {128, 2, 1},
      {254, 2, 127},
      {255, 3, 1},
      {static_cast<size_t>(kMaxPostedText), 511, 127},
      {70000, 511, 127},
  };
  for (const auto& c : cases) {
    board.write_base(1, "", "", "", "");
    std::string text(c.length, 'm');
    ASSERT_EQ(append_message(board.table(), 1, message(text)).result, AppendResult::kPosted);
    const std::string dat = board.read("SFMSG01.DAT");
    ASSERT_EQ(dat.size(), static_cast<size_t>(c.blocks) * 128) << c.length;
    EXPECT_EQ(board.read("SFMSG01.PTR").substr(162, 2), le16(c.blocks));
    if (c.blocks > 0) {
      for (int b = 0; b + 1 < c.blocks; ++b) EXPECT_EQ(static_cast<uint8_t>(dat[b * 128]), 127);
      EXPECT_EQ(static_cast<uint8_t>(dat[(c.blocks - 1) * 128]), c.last_used) << c.length;
    }
  }
}

TEST_F(AppendTest, EveryWrittenFieldIsSetWhateverTheCallerLeftInIt) {
  board.write_base(1, "", "", "", "");
  NewMessage m = message("x");
  m.header.date_time_length = 3;
  m.header.reserved_153 = m.header.reserved_154 = 9;
  m.header.thread_flag = m.header.thread_start = 1;
  m.header.deleted_flag = m.header.received_flag = 1;
  m.header.private_flag = 1;
  m.header.echo_flag = 1;
  m.header.poster_mark.set("JOE CALL");
  ASSERT_EQ(append_message(board.table(), 1, m).result, AppendResult::kPosted);
  PtrSpec p = posted_spec(1, 1, 0, 1);
  p.priv = 1;
  p.echo = 1;
  p.poster = "JOE CALL";
  EXPECT_EQ(board.read("SFMSG01.PTR"), ptr_bytes(p));
}

// Messages 1 (thread start of 2), 2 (reply to 1), 3 (alone).
class ReplyLinkTest : public AppendTest {
 protected:
  void SetUp() override {
    PtrSpec one, two, three;
    one.number = 1;
    one.thread_number = 1;
    one.thread = 1;
    one.thread_start = 1;
    two.number = 2;
    two.thread_number = 1;
    two.thread = 1;
    three.number = 3;
    three.thread_number = 3;
    before_ = ptr_bytes(one) + ptr_bytes(two) + ptr_bytes(three);
    board.write_base(1, "", before_, idx_bytes(1, 1) + idx_bytes(2, 1) + idx_bytes(3, 3), "");
  }
  std::string before_;
};

TEST_F(ReplyLinkTest, FirstReplyMakesTheAnsweredMessageAThreadStart) {
  const AppendOutcome out = append_message(board.table(), 1, message("r", 3));
  ASSERT_EQ(out.result, AppendResult::kPosted);
  EXPECT_TRUE(out.linked);
  EXPECT_EQ(out.thread_number, 3);
  std::string expected = before_;
  expected[2 * 256 + 155] = 1;
  expected[2 * 256 + 156] = 1;
  PtrSpec p = posted_spec(4, 3, 0, 1);
  p.thread = 1;
  EXPECT_EQ(board.read("SFMSG01.PTR"), expected + ptr_bytes(p));
  EXPECT_EQ(board.read("SFMSG01.IDX").substr(48), idx_bytes(4, 3, 0x11111111, 0x22222222));
}

TEST_F(ReplyLinkTest, ReplyToAReplyJoinsTheThreadAndChangesNoFlag) {
  const AppendOutcome out = append_message(board.table(), 1, message("r", 2));
  ASSERT_EQ(out.result, AppendResult::kPosted);
  EXPECT_EQ(out.thread_number, 1);
  PtrSpec p = posted_spec(4, 1, 0, 1);
  p.thread = 1;
  EXPECT_EQ(board.read("SFMSG01.PTR"), before_ + ptr_bytes(p));
}

TEST_F(ReplyLinkTest, ReferenceNotInTheBaseStartsANewThread) {
  for (int32_t r : {99, 0, -4}) {
    SetUp();
    const AppendOutcome out = append_message(board.table(), 1, message("r", r));
    ASSERT_EQ(out.result, AppendResult::kPosted);
    EXPECT_FALSE(out.linked);
    EXPECT_EQ(board.read("SFMSG01.PTR"), before_ + ptr_bytes(posted_spec(4, 4, 0, 1))) << r;
  }
}

// The reply link looks first where a base numbered without gaps would hold
// the reference, then searches; every way must find what a linear read
// finds, with the files opened for each append or kept open (the last
// number then comes from the append before).
TEST_F(AppendTest, ReplyLinkFindsWhatALinearReadFinds) {
  const struct {
    const char* what;
    int32_t step;  // between the numbers of the base
    int32_t each;  // records that share a number
    bool kept;
  } cases[] = {
      {"numbers without gaps, files opened each time", 1, 1, false},
      {"numbers without gaps, files kept open", 1, 1, true},
      {"numbers with gaps, files opened each time", 3, 1, false},
      {"numbers with gaps, files kept open", 3, 1, true},
      // What two nodes without locks left: the first of the pair is found.
      {"every number twice, files opened each time", 1, 2, false},
      {"every number twice, files kept open", 1, 2, true},
  };
  for (const auto& c : cases) {
    std::string idx;
    std::vector<std::pair<int32_t, int32_t>> records;  // number, thread
    for (int i = 0; i < 300; ++i) {
      const int32_t number = 1 + c.step * (i / c.each);
      const int32_t thread = number + (i % c.each) * 1000;
      records.push_back({number, thread});
      idx += idx_bytes(number, thread);
    }
    board.write_base(1, "", std::string(300 * 256, '\0'), idx, "");
    MessageBaseFiles kept;
    ASSERT_TRUE(open_for_writing(board.table(), 1, &kept));
    // References across the whole base and beyond it, some present and some
    // not, and the messages posted by this run among them.
    uint32_t seed = 12345;
    for (int k = 0; k < 200; ++k) {
      seed = seed * 1103515245u + 12345u;
      const int32_t r = static_cast<int32_t>(seed % static_cast<uint32_t>(records.back().first + 50));
      int32_t expected_thread = records.back().first + 1;
      for (const auto& rec : records) {
        if (rec.first >= r) {
          if (rec.first == r && r > 0) expected_thread = rec.second;
          break;
        }
      }
      const AppendOutcome out = c.kept ? append_message(board.table(), 1, kept, message("t", r))
                                       : append_message(board.table(), 1, message("t", r));
      ASSERT_EQ(out.result, AppendResult::kPosted) << c.what;
      EXPECT_EQ(out.thread_number, expected_thread) << c.what << ", reference " << r;
      records.push_back({out.number, out.thread_number});
    }
  }
}

// Checks that the first messages' .IDX records have their .PTR records
// with the same numbers and threads, numbers run 1, 2, ... and every header
// points at its own text ("m<N>"); the .PTR holds ptr_records headers in
// all (those of a cut .IDX may stand past the checked ones).
void expect_aligned_prefix(const BoardDir& board, int32_t messages, int32_t ptr_records, const std::string& what) {
  host::File idx, ptr, dat;
  ASSERT_TRUE(idx.open(board.file("SFMSG01.IDX"), host::OpenMode::kRead));
  ASSERT_TRUE(ptr.open(board.file("SFMSG01.PTR"), host::OpenMode::kRead));
  ASSERT_TRUE(dat.open(board.file("SFMSG01.DAT"), host::OpenMode::kRead));
  EXPECT_EQ(idx.size(), messages * 16) << what;
  EXPECT_EQ(ptr.size(), ptr_records * 256) << what;
  MessageIndexRecord ir;
  MessageHeaderRecord h;
  for (int32_t expect = 1; expect <= messages; ++expect) {
    ASSERT_TRUE(read_index_record(idx, &ir) && read_header_record(ptr, &h)) << what << ": message " << expect;
    EXPECT_EQ(ir.number, expect) << what;
    EXPECT_EQ(h.number, expect) << what;
    EXPECT_EQ(ir.thread_number, h.thread_number) << what << ": message " << expect;
    EXPECT_EQ(read_message_text(dat, h), "m" + std::to_string(expect)) << what;
  }
}

// The same for a whole base of that many messages.
void expect_aligned(const BoardDir& board, int32_t messages, const std::string& what) {
  expect_aligned_prefix(board, messages, messages, what);
}

// An appender that keeps the files open between appends (a reply packet)
// trusts the ends it left only while nobody appended since: whatever
// happened to the base in between, its next message is numbered, placed
// and linked as a fresh open would.
TEST_F(AppendTest, AppenderKeptOpenSeesWhatHappenedBetweenItsAppends) {
  const std::string orphan = idx_bytes(3, 3);
  const struct {
    const char* what;
    std::function<void(BoardDir&)> between;
    int32_t next_number;
  } cases[] = {
      {"nothing", [](BoardDir&) {}, 3},
      {"another node appended",
       [](BoardDir& b) { ASSERT_EQ(append_message(b.table(), 1, message("m3")).result, AppendResult::kPosted); }, 4},
      {"another node appended twice",
       [](BoardDir& b) {
         ASSERT_EQ(append_message(b.table(), 1, message("m3")).result, AppendResult::kPosted);
         ASSERT_EQ(append_message(b.table(), 1, message("m4")).result, AppendResult::kPosted);
       },
       5},
      {"a writer died after its .IDX write",
       [&](BoardDir& b) { b.write("SFMSG01.IDX", b.read("SFMSG01.IDX") + orphan); }, 3},
      {"a writer died after its .DAT write",
       [&](BoardDir& b) {
         b.write("SFMSG01.IDX", b.read("SFMSG01.IDX") + orphan);
         b.write("SFMSG01.DAT", b.read("SFMSG01.DAT") + block("lost"));
       },
       3},
      {"a writer died inside its .IDX write",
       [&](BoardDir& b) { b.write("SFMSG01.IDX", b.read("SFMSG01.IDX") + orphan.substr(0, 7)); }, 3},
      {"the .IDX lost its last record",
       [](BoardDir& b) { b.write("SFMSG01.IDX", b.read("SFMSG01.IDX").substr(0, 16)); }, 2},
  };
  for (const auto& c : cases) {
    board.write_base(1, "", "", "", "");
    MessageBaseFiles kept;
    ASSERT_TRUE(open_for_writing(board.table(), 1, &kept));
    ASSERT_EQ(append_message(board.table(), 1, kept, message("m1")).number, 1) << c.what;
    ASSERT_EQ(append_message(board.table(), 1, kept, message("m2", 1)).number, 2) << c.what;
    c.between(board);
    const std::string text = "m" + std::to_string(c.next_number);
    const AppendOutcome out = append_message(board.table(), 1, kept, message(text, 1));
    ASSERT_EQ(out.result, AppendResult::kPosted) << c.what;
    EXPECT_EQ(out.number, c.next_number) << c.what;
    EXPECT_EQ(out.thread_number, 1) << c.what;
    expect_aligned(board, c.next_number, c.what);  // headerless text in between stays where it is
  }
}

// What a writer that died (or ran out of disk) part-way leaves: an .IDX
// record without its header, partial records, text without a header. The
// next append numbers after the last complete message and puts both its
// records at that message's position, over the orphan and partial records.
TEST_F(AppendTest, OrphanLeftByADeadWriterIsReplacedInPlace) {
  PtrSpec one;
  one.blocks = 1;
  const std::string idx1 = idx_bytes(1, 1), idx2 = idx_bytes(2, 2), idx3 = idx_bytes(3, 3);
  const struct {
    const char* what;
    std::string dat, ptr, idx;
    int32_t number;
    int64_t first_block;
    std::string idx_after;  // the new record shows as N
  } cases[] = {
      {"died after the .IDX write", block("a"), ptr_bytes(one), idx1 + idx2, 2, 1, idx1 + "N"},
      {"died after the .DAT write", block("a") + block("lost"), ptr_bytes(one), idx1 + idx2, 2, 2, idx1 + "N"},
      {"died inside the .PTR write", block("a") + block("lost"), ptr_bytes(one) + std::string(100, '\x07'), idx1 + idx2,
       2, 2, idx1 + "N"},
      {"died inside the .IDX write", block("a"), ptr_bytes(one), idx1 + idx2.substr(0, 9), 2, 1, idx1 + "N"},
      {"first message never got its header", "", "", idx1, 1, 0, "N"},
      {"surplus orphans stay past the new record", block("a"), ptr_bytes(one), idx1 + idx2 + idx3, 2, 1,
       idx1 + "N" + idx3},
  };
  for (const auto& c : cases) {
    board.write_base(1, c.dat, c.ptr, c.idx, "");
    const AppendOutcome out = append_message(board.table(), 1, message("new", 2));
    ASSERT_EQ(out.result, AppendResult::kPosted) << c.what;
    EXPECT_EQ(out.number, c.number) << c.what;
    EXPECT_FALSE(out.linked) << c.what << ": the orphan is no message to answer";
    const std::string record = idx_bytes(c.number, c.number, 0x11111111, 0x22222222);
    std::string idx_after = c.idx_after;
    idx_after.replace(idx_after.find('N'), 1, record);
    EXPECT_EQ(board.read("SFMSG01.IDX"), idx_after) << c.what;
    const size_t complete = static_cast<size_t>(c.number - 1);
    EXPECT_EQ(board.read("SFMSG01.PTR"),
              c.ptr.substr(0, complete * 256) + ptr_bytes(posted_spec(c.number, c.number, c.first_block, 1)))
        << c.what;
    EXPECT_EQ(board.read("SFMSG01.DAT"), c.dat + block("new")) << c.what << ": headerless text stays";
  }
}

// The disk fills during an append, at any byte of any of its three writes:
// the failed write is reported with the file and the system's reason,
// readers still see only the complete messages, and the next append, once
// there is space again, numbers after them and leaves the base aligned.
TEST_F(AppendTest, DiskFullPartWayLeavesABaseTheNextAppendAligns) {
  const struct {
    const char* ext;
    int64_t budget;
  } cases[] = {
      {".IDX", 0}, {".IDX", 8},   {".IDX", 15},  {".DAT", 0},
      {".DAT", 1}, {".DAT", 200}, {".DAT", 383},  // the text takes three blocks
      {".PTR", 0}, {".PTR", 100}, {".PTR", 255},
  };
  board.table().caller_record = 1;
  PtrSpec one;
  one.blocks = 1;
  const std::string text(300, 'f');
  host::testing::FakeEnv env;
  host::ScopedEnv installed(&env);
  for (const auto& c : cases) {
    const std::string what = std::string(c.ext) + " full after " + std::to_string(c.budget);
    board.write_base(1, block("a"), ptr_bytes(one), idx_bytes(1, 1), le32(0) + le32(0));
    const std::string log_before = board.log();
    env.write_faults().arm({board.base(1) + c.ext, c.budget, host::WriteFault::Action::kNoSpace});
    const AppendOutcome failed = append_message(board.table(), 1, message(text));
    env.write_faults().clear();
    EXPECT_EQ(failed.result, AppendResult::kWriteFailed) << what;
    EXPECT_EQ(failed.status.path(), base_file(board.table(), 1, c.ext)) << what;
    EXPECT_EQ(failed.status.error(), ENOSPC) << what;
    EXPECT_EQ(append_failure_line(failed),
              "* Error writing " + base_file(board.table(), 1, c.ext) + ": " + host::error_text(ENOSPC))
        << what;
    EXPECT_EQ(board.log(), log_before) << "the poster reports it";

    ConferenceEntry& e = board.table().entries[0];
    e.high_number = 0;
    read_last_read(board.table(), 0);
    EXPECT_EQ(e.high_number, 1) << what << ": a reader saw the message that failed";

    const AppendOutcome next = append_message(board.table(), 1, message("after"));
    ASSERT_EQ(next.result, AppendResult::kPosted) << what;
    EXPECT_EQ(next.number, 2) << what;
    EXPECT_EQ(board.read("SFMSG01.IDX"), idx_bytes(1, 1) + idx_bytes(2, 2, 0x11111111, 0x22222222)) << what;
    const std::string ptr = board.read("SFMSG01.PTR");
    ASSERT_EQ(ptr.size(), 512u) << what;
    EXPECT_EQ(ptr.substr(0, 256), ptr_bytes(one)) << what;
    const MessageHeaderRecord h = decode_header(reinterpret_cast<const uint8_t*>(ptr.data()) + 256);
    EXPECT_EQ(h.number, 2) << what;
    const std::string dat = board.read("SFMSG01.DAT");
    EXPECT_EQ(dat.substr(0, 128), block("a")) << what;
    EXPECT_EQ(dat.substr(static_cast<size_t>(h.first_block) * 128), block("after")) << what;
  }
}

// A base whose .IDX lost records at its end (a file cut short, a writer
// that died between its writes) has headers without index records. The
// next posts put both records at one position, over those headers, and
// the base stays in step for every post after.
TEST_F(AppendTest, IdxShorterThanPtrIsRepairedByTheNextPosts) {
  const struct {
    const char* what;
    size_t idx_kept;  // bytes of the three-message .IDX left
    int32_t next;     // the first post's number
    bool kept_open;   // both posts through one MessageAppender
  } cases[] = {
      {"one record cut", 32, 3, false},
      {"one record cut, posts kept open", 32, 3, true},
      {"one and a half records cut", 24, 2, false},
      {"two records cut", 16, 2, true},
      {"every record cut", 0, 1, false},
  };
  for (const auto& c : cases) {
    board.write_base(1, "", "", "", "");
    for (int m = 1; m <= 3; ++m) {
      ASSERT_EQ(append_message(board.table(), 1, message("m" + std::to_string(m))).number, m) << c.what;
    }
    board.write("SFMSG01.IDX", board.read("SFMSG01.IDX").substr(0, c.idx_kept));
    MessageAppender appender(board.table());
    for (int32_t m = c.next; m <= c.next + 1; ++m) {
      const std::string text = "m" + std::to_string(m);
      const NewMessage msg = message(text, m == c.next + 1 ? c.next : 0);
      const AppendOutcome out = c.kept_open ? appender.append(1, msg) : append_message(board.table(), 1, msg);
      ASSERT_EQ(out.result, AppendResult::kPosted) << c.what;
      EXPECT_EQ(out.number, m) << c.what;
    }
    appender.close();
    // Headers of the cut messages past the two new ones stay.
    const int32_t left = std::max(3, c.next + 1);
    expect_aligned_prefix(board, c.next + 1, left, c.what);
    const std::string ptr = board.read("SFMSG01.PTR");
    EXPECT_EQ(ptr[static_cast<size_t>(c.next - 1) * 256 + 155], 1) << c.what << ": the answered post";
  }
}

TEST_F(AppendTest, FullBaseIsRefusedUntouched) {
  // Text blocks can start at block 65535 at the latest; numbers end at 2^31 - 1.
  const struct {
    size_t dat_blocks;
    int32_t last;
    AppendResult result;
  } cases[] = {
      {65535, 1, AppendResult::kPosted},
      {65536, 1, AppendResult::kBaseFull},
      {0, INT32_MAX, AppendResult::kBaseFull},
  };
  for (const auto& c : cases) {
    const std::string dat(c.dat_blocks * 128, '\x01');
    board.write_base(1, dat, headers(1), idx_bytes(c.last, c.last), "");
    const AppendOutcome out = append_message(board.table(), 1, message("x"));
    EXPECT_EQ(out.result, c.result) << c.dat_blocks;
    if (c.result == AppendResult::kBaseFull) {
      EXPECT_EQ(append_failure_line(out), "* Message base full: " + base_name(board.table(), 1));
      EXPECT_EQ(board.read("SFMSG01.DAT").size(), dat.size());
      EXPECT_EQ(board.read("SFMSG01.PTR"), headers(1));
      EXPECT_EQ(board.read("SFMSG01.IDX"), idx_bytes(c.last, c.last));
    } else {
      EXPECT_EQ(board.read("SFMSG01.PTR").substr(256 + 160, 2), le16(65535));
    }
  }
}

TEST_F(AppendTest, MissingFileMeansNothingIsWrittenOrCreated) {
  for (const char* ext : {".DAT", ".IDX", ".PTR"}) {
    board.write_base(2, "", "", idx_bytes(1, 1), "");
    std::filesystem::remove(board.file(std::string("SFMSG02") + ext));
    const AppendOutcome out = append_message(board.table(), 2, message("x"));
    EXPECT_EQ(out.result, AppendResult::kOpenFailed) << ext;
    EXPECT_EQ(out.status.entry(), records::kTextBaseUnopenedToPost) << ext;
    EXPECT_EQ(append_failure_line(out), "TEXT26 " + base_name(board.table(), 2)) << ext;
    EXPECT_FALSE(std::filesystem::exists(board.file(std::string("SFMSG02") + ext)));
    for (const char* other : {".DAT", ".PTR"}) {
      if (std::string(other) != ext) {
        EXPECT_EQ(board.read(std::string("SFMSG02") + other), "");
      }
    }
  }
}

TEST_F(AppendTest, DateOfPostingWhenTheReplyDateIsUnusable) {
  for (const char* date : {"\xB0"
                           "1-01-27",
                           "/1-01-27",
                           "\x80"
                           "1-01-27"}) {
    MessageHeaderRecord h;
    set_post_date_time(&h, date, "11:11", "05/06/27", "07:08:09");
    EXPECT_EQ(std::string(h.date, 8), "05/06/27");
    EXPECT_EQ(std::string(h.time, 8), "07:08:09");
  }
  MessageHeaderRecord h;
  set_post_date_time(&h,
                     "\x7F"
                     "1-01-27",
                     "11:11", "05/06/27", "07:08:09");
  EXPECT_EQ(std::string(h.date, 8),
            "\x7F"
            "1-01-27");
  EXPECT_EQ(std::string(h.time, 8), "11:11:00");
  EXPECT_EQ(h.date_time_blank, ' ');
  EXPECT_EQ(h.date_time_length, 17);
}

// Another node's lock is waited for only briefly: the refusal is what
// these look at.
constexpr AppendOptions kShortWait{.lock_wait_ms = 50};

TEST_F(AppendTest, MultiNodeLockHeldElsewhereStopsPostingCleanly) {
  board.write_base(1, block("a"), ptr_bytes(PtrSpec{}), idx_bytes(1, 1), "");
  for (const char* ext : {".IDX", ".DAT", ".PTR"}) {
    host::File other;
    ASSERT_TRUE(other.open(board.file(std::string("SFMSG01") + ext), host::OpenMode::kReadWrite));
    ASSERT_TRUE(other.lock_region(other.size(), 1));
    const AppendOutcome refused = append_message(board.table(), 1, message("x"), kShortWait);
    EXPECT_EQ(refused.result, AppendResult::kLockFailed) << ext;
    EXPECT_EQ(append_failure_line(refused), "* Error during record-locking mechanism") << ext;
    EXPECT_EQ(board.read("SFMSG01.IDX"), idx_bytes(1, 1));
    EXPECT_EQ(board.read("SFMSG01.DAT"), block("a"));
    EXPECT_EQ(board.read("SFMSG01.PTR"), ptr_bytes(PtrSpec{}));
    // The locks taken before the refused one were released.
    if (std::string(ext) != ".IDX") {
      host::File probe;
      ASSERT_TRUE(probe.open(board.file("SFMSG01.IDX"), host::OpenMode::kReadWrite));
      EXPECT_TRUE(probe.lock_region(16, 16)) << ext;
    }
  }
}

// A run started without its own configuration is a node like any other: a
// node beside it may be in the middle of an append.
TEST_F(AppendTest, EveryRunTakesTheLocksWhetherOrNotItNamedAConfiguration) {
  for (bool multi_node : {false, true}) {
    board.write_base(1, block("a"), ptr_bytes(PtrSpec{}), idx_bytes(1, 1), "");
    host::File other;
    ASSERT_TRUE(other.open(board.file("SFMSG01.IDX"), host::OpenMode::kReadWrite));
    ASSERT_TRUE(other.lock_region(other.size(), 16));
    EXPECT_EQ(append_message(board.table(), 1, message("x"), kShortWait).result, AppendResult::kLockFailed)
        << multi_node;
    EXPECT_EQ(board.read("SFMSG01.IDX"), idx_bytes(1, 1)) << multi_node;
    // A caller that owns the base alone may go without.
    EXPECT_EQ(append_message(board.table(), 1, message("x"), {.locking = Locking::kNone}).result, AppendResult::kPosted)
        << multi_node;
  }
}

TEST_F(AppendTest, MultiNodeWaitsForALockAnotherNodeReleases) {
  board.write_base(1, "", "", "", "");
  host::File other;
  ASSERT_TRUE(other.open(board.file("SFMSG01.IDX"), host::OpenMode::kReadWrite));
  ASSERT_TRUE(other.lock_region(0, 16));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.unlock_region(0, 16);
  });
  const AppendOutcome out = append_message(board.table(), 1, message("x"));
  release.join();
  EXPECT_EQ(out.result, AppendResult::kPosted);
  EXPECT_EQ(out.number, 1);
}

TEST_F(AppendTest, MultiNodeAppendsFromManyNodesGetDistinctNumbers) {
  board.write_base(1, "", "", "", "");
  constexpr int kNodes = 4, kEach = 25;
  std::vector<std::thread> nodes;
  nodes.reserve(kNodes);
  std::vector<std::vector<int32_t>> numbers(kNodes);
  for (int node = 0; node < kNodes; ++node) {
    nodes.emplace_back([&, node] {
      const std::string text = "node " + std::to_string(node);
      // Every node has its own open files; odd nodes keep them open across
      // their appends, as a posting run does, so the ends they last wrote
      // are stale whenever another node appended in between.
      MessageBaseFiles kept;
      if (node % 2 == 1 && !open_for_writing(board.table(), 1, &kept)) return;
      for (int i = 0; i < kEach; ++i) {
        MessageBaseFiles fresh;
        if (node % 2 == 0 && !open_for_writing(board.table(), 1, &fresh)) return;
        // The conference number only labels the record here: the table
        // entries the nodes update stay apart.
        const AppendOutcome out = append_message(board.table(), node + 1, node % 2 == 1 ? kept : fresh, message(text));
        if (out.result == AppendResult::kPosted) numbers[node].push_back(out.number);
      }
    });
  }
  for (std::thread& t : nodes) t.join();
  std::set<int32_t> all;
  for (const auto& v : numbers) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kNodes * kEach));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kNodes * kEach);
  // .IDX and .PTR stay in step and every header points at its own text.
  host::File idx, ptr, dat;
  ASSERT_TRUE(idx.open(board.file("SFMSG01.IDX"), host::OpenMode::kRead));
  ASSERT_TRUE(ptr.open(board.file("SFMSG01.PTR"), host::OpenMode::kRead));
  ASSERT_TRUE(dat.open(board.file("SFMSG01.DAT"), host::OpenMode::kRead));
  EXPECT_EQ(idx.size() / 16, kNodes * kEach);
  EXPECT_EQ(ptr.size() / 256, kNodes * kEach);
  EXPECT_EQ(dat.size() / 128, kNodes * kEach);
  MessageIndexRecord ir;
  MessageHeaderRecord h;
  int32_t expect = 1;
  while (read_index_record(idx, &ir) && read_header_record(ptr, &h)) {
    EXPECT_EQ(ir.number, expect);
    EXPECT_EQ(h.number, expect);
    EXPECT_EQ(read_message_text(dat, h), "node " + std::to_string(h.conference - 1));
    ++expect;
  }
}

}  // namespace
}  // namespace spitfire
