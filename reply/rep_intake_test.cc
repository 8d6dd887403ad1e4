#include "reply/rep_intake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/testing/fake_env.h"
#include "records/config.h"
#include "records/user_settings.h"
#include "reply/crc32.h"
#include "reply/post_replies.h"
#include "reply/reply_test_board.h"
#include "services/run_program.h"

namespace reply {
namespace {

using testing::get32;
using testing::message_file;
using testing::Reply;
using testing::ReplyBoard;

// The archiver stand-in: records its command and "unpacks" by writing the
// prepared message file into the directory it was given.
struct FakeArchiver {
  std::vector<std::vector<std::string>> runs;
  std::string unpacked;  // empty: the packet is not an archive, nothing comes out
  int exit_code = 0;
};
FakeArchiver* g_fake = nullptr;

int fake_spawn(const std::vector<std::string>& argv, const host::ChildStreams&, int*) {
  g_fake->runs.push_back(argv);
  if (argv.size() >= 4 && !g_fake->unpacked.empty()) {
    host::write_file(argv[3] + "MYBBS.MSG", g_fake->unpacked);
  }
  return g_fake->exit_code;
}

class RepIntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake;
    env.set_spawn(fake_spawn);
    std::snprintf(board.config.packer[2], records::kPackerSize, "%s", "true -O");
    packet = std::string("PK\x03\x04", 4) + std::string(200, 'z');
  }
  void TearDown() override { g_fake = nullptr; }
  void send(const std::string& bytes) { board.dir().write("work/MYBBS.REP", bytes); }
  // What the command loop does with a received packet.
  int upload() {
    const RepIntake packet = unpack_rep(board.reply_call(view));
    return packet.accepted ? post_replies(board.reply_call(view), packet, stop).count : -1;
  }
  bool unpacks() { return unpack_rep(board.reply_call(view)).accepted; }

  ReplyBoard board{5};
  FakeArchiver fake;
  std::string packet;
  StopPoint stop;  // kept from one posting to the next, as the door does
  testing::RecordingView view;
  host::testing::FakeEnv env;  // its runner is fake_spawn
  host::ScopedEnv env_installed{&env};
};

TEST_F(RepIntakeTest, RunsTheUnpackCommandThenAfter) {
  board.set(records::kAfter, "true  CHECKREP");
  send(packet);
  ASSERT_TRUE(unpacks());
  ASSERT_EQ(fake.runs.size(), 2u);
  const std::string work = board.dir().path() + "work/";
  EXPECT_EQ(fake.runs[0], (std::vector<std::string>{host::find_program("true"), "-O", work + "MYBBS.REP", work}));
  EXPECT_EQ(fake.runs[1], (std::vector<std::string>{host::find_program("true"), "CHECKREP"}));
  EXPECT_EQ(view.text(), "unpacking ZIP MYBBS: true -O " + work + "MYBBS.REP " + work + "\nunpacked\n");
}

TEST_F(RepIntakeTest, SamePacketTwiceIsRefused) {
  fake.unpacked = message_file({Reply()});
  send(packet);
  EXPECT_EQ(upload(), 1);
  EXPECT_EQ(board.settings.last_rep_crc, crc32_block(packet.data(), 128));
  EXPECT_EQ(upload(), -1);
  EXPECT_EQ(fake.runs.size(), 1u);
  EXPECT_NE(board.log().find("* Rejecting Duplicate REP packet."), std::string::npos);
  EXPECT_EQ(board.count(1), 1);

  // Another packet in between makes the first acceptable again.
  send(packet.substr(0, 100) + "other");
  EXPECT_EQ(upload(), 1);
  send(packet);
  EXPECT_EQ(upload(), 1);
  EXPECT_EQ(board.count(1), 3);
}

TEST_F(RepIntakeTest, ShortPacketIsPaddedWithZeros) {
  send("PK");
  fake.unpacked = message_file({});
  upload();
  std::string padded = std::string("PK") + std::string(126, '\0');
  EXPECT_EQ(board.settings.last_rep_crc, crc32_block(padded.data(), 128));
}

// A packet that failed to unpack or to post can be sent again.
TEST_F(RepIntakeTest, FailedPacketStaysAcceptable) {
  send(packet);
  EXPECT_EQ(upload(), 0);  // nothing came out of the archive
  EXPECT_NE(board.log().find("TEXT22"), std::string::npos);
  EXPECT_EQ(board.settings.last_rep_crc, 0u);
  fake.unpacked = message_file({Reply()}, "OTHER");
  EXPECT_EQ(upload(), 0);  // wrong board
  EXPECT_EQ(board.settings.last_rep_crc, 0u);
  fake.unpacked = message_file({Reply()});
  EXPECT_EQ(upload(), 1);
  EXPECT_EQ(board.count(1), 1);
}

// Posting that stops after some replies: those are never posted twice, the
// rest are posted when the same packet comes again.
TEST_F(RepIntakeTest, PartlyPostedPacketPostsOnlyTheRestWhenSentAgain) {
  Reply one, three, four;
  one.subject = "one";
  three.conference = 3;
  four.conference = 4;
  fake.unpacked = message_file({one, three, four});
  board.remove_base_file(3, ".IDX");
  send(packet);
  EXPECT_EQ(upload(), 0);
  EXPECT_EQ(board.count(1), 1);
  EXPECT_EQ(board.settings.last_rep_crc, crc32_block(packet.data(), 128));

  board.write_base(3);
  EXPECT_EQ(upload(), 2);
  EXPECT_EQ(board.count(1), 1);
  EXPECT_EQ(board.count(3), 1);
  EXPECT_EQ(board.count(4), 1);

  EXPECT_EQ(upload(), -1);  // now wholly posted: a duplicate
  EXPECT_EQ(board.count(1), 1);
}

// The same first 128 bytes but a different message file: nothing is skipped.
TEST_F(RepIntakeTest, ResumeChecksTheMessageFileItself) {
  Reply one, three;
  three.conference = 3;
  fake.unpacked = message_file({one, three});
  board.remove_base_file(3, ".IDX");
  send(packet);
  EXPECT_EQ(upload(), 0);
  board.write_base(3);
  Reply other = one;
  other.subject = "changed";
  fake.unpacked = message_file({other, three});
  EXPECT_EQ(upload(), 2);
  EXPECT_EQ(board.count(1), 2);
  EXPECT_EQ(board.count(3), 1);
}

// A run that stops part-way, then a new run (nothing kept in memory but
// what USERS.PEL holds): the rest of the packet is posted, nothing twice.
TEST_F(RepIntakeTest, StoppedPacketResumesInALaterRunFromTheCallersRecord) {
  Reply one, two, three, four;
  one.subject = "one";
  two.to = "PELORIN";  // a control message counts as a reply dealt with
  two.subject = "DROP";
  two.conference = 2;
  three.conference = 3;
  four.conference = 4;
  fake.unpacked = message_file({one, two, three, four});
  board.remove_base_file(3, ".IDX");
  send(packet);
  EXPECT_EQ(upload(), 0);
  EXPECT_EQ(board.count(1), 1);

  // The record shows the packet in progress with two replies in.
  const std::string record = board.dir().read("USERS.PEL");
  ASSERT_EQ(record.size(), 128u);
  EXPECT_EQ(get32(record, 121), static_cast<int32_t>(crc32_block(packet.data(), 128)));
  EXPECT_EQ(record.substr(125), std::string("\x02\x00\x80", 3));

  // The next run knows only the stored record.
  stop = StopPoint();
  board.settings = records::UserSettings();
  records::decode_user(reinterpret_cast<const uint8_t*>(record.data()), &board.settings);
  board.write_base(3);
  EXPECT_EQ(upload(), 2);
  EXPECT_EQ(board.count(1), 1);
  EXPECT_EQ(board.count(3), 1);
  EXPECT_EQ(board.count(4), 1);
  EXPECT_FALSE(board.settings.rep_in_progress);
  EXPECT_EQ(board.dir().read("USERS.PEL").substr(121), record.substr(121, 4) + std::string(3, '\0'));

  EXPECT_EQ(upload(), -1);  // now wholly posted: a duplicate
}

// Where the caller's record cannot be written, nothing is posted: a kill
// could not be recovered from. The packet stays acceptable.
TEST_F(RepIntakeTest, NothingPostedWhenTheCallersRecordCannotBeWritten) {
  fake.unpacked = message_file({Reply()});
  std::filesystem::remove(board.dir().file("USERS.PEL"));
  send(packet);
  EXPECT_EQ(upload(), 0);
  EXPECT_EQ(board.count(1), 0);
  EXPECT_NE(board.log().find("TEXT30"), std::string::npos);
  board.dir().write("USERS.PEL", std::string(128, '\0'));
  EXPECT_EQ(upload(), 1);
  EXPECT_EQ(board.count(1), 1);
}

TEST_F(RepIntakeTest, MissingPacketAndDupcheckOff) {
  EXPECT_FALSE(unpacks());
  EXPECT_NE(board.log().find("TEXT9"), std::string::npos);
  EXPECT_TRUE(fake.runs.empty());

  board.set(records::kDupCheck, "NO");
  board.settings.last_rep_crc = 1234;
  EXPECT_TRUE(unpacks());
  EXPECT_EQ(fake.runs.size(), 1u);
  fake.unpacked = message_file({Reply()});
  send(packet);
  EXPECT_EQ(upload(), 1);
  EXPECT_EQ(upload(), 1);  // no duplicate check at all
  EXPECT_EQ(board.settings.last_rep_crc, 1234u);
}

// An unpacker that fails (a full disk: Info-ZIP's code 50) may leave a
// message file cut anywhere. Nothing of it is posted, AFTER does not run,
// the caller's record is not touched, and the packet sent again is posted
// whole.
TEST_F(RepIntakeTest, FailedUnpackerPostsNothingAndThePacketComesAgain) {
  board.set(records::kAfter, "true CHECKREP");
  Reply one, two;
  one.subject = "one";
  two.subject = "two";
  two.text = std::string(300, 'x');
  const std::string whole = message_file({one, two});
  fake.unpacked = whole.substr(0, whole.size() - 200);  // ends inside the second reply
  fake.exit_code = 50;
  send(packet);
  const std::string record = board.dir().read("USERS.PEL");
  const RepIntake failed = unpack_rep(board.reply_call(view));
  EXPECT_FALSE(failed.accepted);
  EXPECT_EQ(fake.runs.size(), 1u) << "AFTER runs only over a whole unpacking";
  const std::string line = "* Unpacking MYBBS.REP: true failed or refused it (code 50), nothing posted";
  EXPECT_NE(board.log().find(line), std::string::npos);
  EXPECT_NE(view.text().find("unpacked\nreport " + line + "\n"), std::string::npos);  // after the screen was put back
  EXPECT_EQ(board.count(1), 0);
  EXPECT_EQ(board.settings.last_rep_crc, 0u);
  EXPECT_FALSE(board.settings.rep_in_progress);
  EXPECT_FALSE(failed.checked) << "no checksum handed on for posting";
  EXPECT_EQ(failed.failure, line);
  EXPECT_EQ(board.dir().read("USERS.PEL"), record) << "no progress recorded";

  fake.unpacked = whole;
  fake.exit_code = 0;
  EXPECT_EQ(upload(), 2);
  EXPECT_EQ(board.count(1), 2);
  EXPECT_EQ(upload(), -1) << "now taken";
}

}  // namespace
}  // namespace reply
