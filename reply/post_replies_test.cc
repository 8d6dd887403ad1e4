/*
 * Drives the posting of reply packets from end to end on a throwaway board and checks what ends up
 * in the message bases. A test builds replies, writes them as a message file, calls post(), then
 * reads back the pointer and index records, the log and the recorded screen output. The bases
 * persist between calls of post() on one board, so later records are found behind earlier ones.
 * Record offsets are spelled out as plain numbers here, so a change of the stored layout has to be
 * followed by hand in the helpers and in the checks. The last test covers the name trimming on its
 * own.
 */
#include "reply/post_replies.h"

#include <gtest/gtest.h>

#include <string>

#include "records/config.h"
#include "records/user_settings.h"
#include "reply/crc32.h"
#include "reply/reply_test_board.h"

namespace reply {
namespace {

using testing::get16;
using testing::get32;
using testing::le32;
using testing::ltext_at;
using testing::message_file;
using testing::Reply;
using testing::ReplyBoard;

// The length is narrowed to 16 bits, so this fits strings of up to 65535 bytes; the names checked
// here are far shorter.
uint32_t crc_of(const std::string& s) { return crc32_block(s.data(), static_cast<uint16_t>(s.size())); }

// A message already in a base, written byte by byte.
std::string old_ptr(int32_t number, int32_t thread, int thread_flag) {
  // The record starts as 256 zero bytes, and each replace below puts in as many bytes as it takes
  // out. A replacement of another length would shift every field behind it.
  std::string r(256, '\0');
  r[0] = 17;
  r.replace(1, 17, "01-02-27 10:20:30");
  r.replace(18, 6, std::string("\x05Sysop", 6));
  // The literal is split after the length byte because a hex escape takes in every hex digit that
  // follows: written in one piece, the A of "All" would become part of the escape.
  r.replace(49, 4,
            std::string("\x03"
                        "All",
                        4));
  r.replace(80, 4,
            std::string("\x03"
                        "All",
                        4));
  r.replace(111, 3, std::string("\x02Hi", 3));
  r[155] = static_cast<char>(thread_flag);
  r.replace(166, 4, le32(number));
  r.replace(170, 4, le32(thread));
  return r;
}
// An entry is four 32-bit values. The two zeros stand where posting stores the checksums of sender
// and addressee; number and thread follow at offsets 8 and 12.
std::string old_idx(int32_t number, int32_t thread) { return le32(0) + le32(0) + le32(number) + le32(thread); }

class PostRepliesTest : public ::testing::Test {
 protected:
  // A fresh fixture is built for each test, so changed flags, settings and bases do not carry
  // over. The conferences are numbered 1 to 5.
  ReplyBoard board{5};
};

TEST_F(PostRepliesTest, StoresEachReplyRecordByRecord) {
  // Conference 2 starts with one 128-byte text block and message number 7, so the next message
  // must begin at block 1 and get number 8. Conference 1 stays empty to show the numbering from 1.
  board.write_base(2, std::string(128, 'x'), old_ptr(7, 7, 0), old_idx(7, 7));
  Reply a;
  a.to = "SYSOP";
  a.from = "FORGED NAME";
  a.subject = "Test of posting";
  a.text = "Hello there\nSecond line   \n   ";
  Reply b;
  b.status = '*';
  b.to = "MARY ANN DE WITT";
  b.subject = "Private";
  b.conference = 2;
  // Split for the same reason as the names above: the digit 1 would otherwise be read as part of
  // the hex escape.
  b.date =
      "\xB0"
      "1-01-01";
  b.text = "x";
  board.write_msg(message_file({a, b}));

  EXPECT_EQ(board.post().count, 2);

  ASSERT_EQ(board.count(1), 1);
  std::string p = board.ptr(1, 0);
  EXPECT_EQ(p[0], 17);
  EXPECT_EQ(p.substr(1, 17), "12-19-26 23:15:00");
  EXPECT_EQ(ltext_at(p, 18), "John Smith");  // the caller, never the From field
  EXPECT_EQ(ltext_at(p, 49), "Sysop");
  EXPECT_EQ(ltext_at(p, 80), "Sysop");
  EXPECT_EQ(ltext_at(p, 111), "Test of posting");
  EXPECT_EQ(p[152], 0);  // conference echo_flag
  EXPECT_EQ(p[155], 0);
  EXPECT_EQ(p[157], 0);
  EXPECT_EQ(get16(p, 160), 0);
  EXPECT_EQ(get16(p, 162), 1);
  EXPECT_EQ(get16(p, 164), 1);
  // In an empty base the first message gets number 1, and as it answers nothing its thread is its
  // own number.
  EXPECT_EQ(get32(p, 166), 1);
  EXPECT_EQ(get32(p, 170), 1);
  EXPECT_EQ(p[174], 0);
  // The line end reads back as byte 01 and a blank. The blanks at the end of the second line stay,
  // while those after the last line end are gone.
  EXPECT_EQ(board.text_of(1, p), "Hello there\x01 Second line   \x01");
  std::string i = board.idx(1, 0);
  // The checksum is taken over the name as stored, after trimming and change of case, not over the
  // bytes of the packet.
  EXPECT_EQ(static_cast<uint32_t>(get32(i, 0)), crc_of("John Smith"));
  EXPECT_EQ(static_cast<uint32_t>(get32(i, 4)), crc_of("Sysop"));
  EXPECT_EQ(get32(i, 8), 1);
  EXPECT_EQ(get32(i, 12), 1);

  ASSERT_EQ(board.count(2), 2);
  std::string q = board.ptr(2, 1);
  EXPECT_EQ(q.substr(1, 17), "12/20/26 02:30:45");  // the reply's date was unusable
  EXPECT_EQ(ltext_at(q, 49), "Mary Ann De WITT");
  EXPECT_EQ(q[157], 1);
  EXPECT_EQ(get16(q, 160), 1);  // after the base's one block
  EXPECT_EQ(get32(q, 166), 8);
  EXPECT_EQ(get32(board.idx(2, 1), 8), 8);
  // The conference table in memory has to follow the base, here from 7 to 8.
  EXPECT_EQ(spitfire::conference(board.table, 2)->high_number, 8);

  EXPECT_NE(board.log().find("Public Message entered in Conference 1"), std::string::npos);
  EXPECT_NE(board.log().find("Private Message entered in Conference 2"), std::string::npos);
  // The whole transcript is compared, so the order of the calls to the view matters too, with the
  // count coming last.
  EXPECT_EQ(board.shown.text(),
            "posting\n"
            "listing\n"
            "posted 1 Sysop|Test of posting\n"
            "posted 2 P/Mary Ann De WITT|Private\n"
            "count 2\n");
}

TEST_F(PostRepliesTest, ReplyJoinsTheThreadOfTheMessageItAnswers) {
  // Three old messages sit at records 0 to 2: 3 and 5 share thread 3, and 6 stands alone. The
  // replies therefore become numbers 7, 8 and 9 at records 3 to 5.
  board.write_base(1, "", old_ptr(3, 3, 0) + old_ptr(5, 3, 1) + old_ptr(6, 6, 0),
                   old_idx(3, 3) + old_idx(5, 3) + old_idx(6, 6));
  Reply to_five, to_six, to_missing;
  to_five.reference = "5";
  to_six.reference = "6";
  to_missing.reference = "4";
  board.write_msg(message_file({to_five, to_six, to_missing}));
  ASSERT_EQ(board.post().count, 3);

  EXPECT_EQ(get32(board.ptr(1, 3), 170), 3);  // thread of 5 starts at 3
  EXPECT_EQ(board.ptr(1, 3)[155], 1);
  EXPECT_EQ(board.ptr(1, 1)[156], 0);  // 5 was already in a thread
  EXPECT_EQ(get32(board.ptr(1, 4), 170), 6);
  // Answering a message that stood alone changes its old record as well as adding the new one.
  EXPECT_EQ(board.ptr(1, 2)[155], 1);  // 6 now starts a thread
  EXPECT_EQ(board.ptr(1, 2)[156], 1);
  EXPECT_EQ(get32(board.ptr(1, 5), 170), 9);  // 4 is not in the base: a new thread
  EXPECT_EQ(board.ptr(1, 5)[155], 0);
}

TEST_F(PostRepliesTest, NetworkConferenceKeepsSenderAndMarksPoster) {
  // The network flag lets the packet's From name stand; the echo flag is a separate setting that
  // shows up in byte 152 of the stored message.
  board.table.net_flags[3] = 1;
  spitfire::conference(board.table, 3)->echo_flag = 1;
  Reply r;
  r.conference = 3;
  r.from = "JOE  BLOW";
  r.subject = "Echoed";
  Reply ne = r;
  ne.subject = "NE:Test";
  board.write_msg(message_file({r, ne}));
  ASSERT_EQ(board.post().count, 2);
  std::string p = board.ptr(3, 0);
  EXPECT_EQ(ltext_at(p, 18), "Joe  blow");
  EXPECT_EQ(static_cast<uint32_t>(get32(board.idx(3, 0), 0)), crc_of("Joe  blow"));
  EXPECT_EQ(p[152], 1);
  // Byte 174 is a length, followed by the poster's name cut to 8 bytes: "John Smith" leaves "John
  // Smi". This keeps the real caller on record beside the From name.
  EXPECT_EQ(p[174], 8);
  EXPECT_EQ(p.substr(175, 8), "John Smi");
  std::string q = board.ptr(3, 1);
  // The prefix "NE:" is taken off the subject and clears the echo byte for this one message,
  // although the conference has its echo flag set.
  EXPECT_EQ(ltext_at(q, 111), "Test");
  EXPECT_EQ(q[152], 0);

  // A sender of blanks, or of NUL and FF bytes, is stored as it comes
  // (trimmed, lowered past its first byte), with the checksum of the stored name.
  Reply blank = r, odd = r;
  blank.from = "";
  // The explicit length keeps the leading NUL. DF is lowered by adding 20 hex and becomes FF,
  // while FF stays as it is.
  odd.from = std::string("\0\xFF\xDF", 3);
  board.write_msg(message_file({blank, odd}));
  ASSERT_EQ(board.post().count, 2);
  EXPECT_EQ(ltext_at(board.ptr(3, 2), 18), "");
  // A checksum over no bytes is the starting value itself, as nothing is inverted at the end.
  EXPECT_EQ(static_cast<uint32_t>(get32(board.idx(3, 2), 0)), 0xFFFFFFFFu);
  EXPECT_EQ(ltext_at(board.ptr(3, 3), 18), std::string("\0\xFF\xFF", 3));
  EXPECT_EQ(static_cast<uint32_t>(get32(board.idx(3, 3), 0)), crc_of(std::string("\0\xFF\xFF", 3)));
  EXPECT_EQ(board.ptr(3, 3)[174], 8);
}

// Where a reply lands, or whether it is refused, by its conference fields.
TEST_F(PostRepliesTest, ConferenceRules) {
  struct Case {
    const char* what;
    // -1 leaves the byte blank, so that the number field decides instead.
    int byte123;
    std::string number;
    char status;
    const char* dontpost;
    int lands_in;      // 0: refused
    bool above_table;  // text-table entry 25 reported
  };
  // The table ends at 5. A number of 300 keeps only its low byte, 300 - 256 = 44, which is still
  // above 5 and so is moved to conference 1. Only the first letter of DONTPOST counts, hence both
  // "Y" and "YES".
  const Case cases[] = {
      {"byte 123", 4, "0", ' ', "", 4, false},
      {"blank byte takes the number field", -1, "    3", ' ', "", 3, false},
      {"conference 0 is 1", 0, "0", ' ', "", 1, false},
      {"300 in the number field counts as 44: no such conference", -1, "300", ' ', "", 1, true},
      {"above the table goes to 1", 99, "0", ' ', "", 1, true},
      {"above the table refused with DONTPOST", 99, "0", ' ', "Y", 0, true},
      {"255 goes to 1", 255, "0", ' ', "", 1, true},
      {"255 refused with DONTPOST", 255, "0", ' ', "YES", 0, true},
      {"unreadable conference refused", 5, "0", ' ', "", 0, false},
      {"private reply to a public-only conference refused", 2, "0", '~', "", 0, false},
      {"grave accent is private too", 2, "0", '`', "", 0, false},
      {"public reply to a public-only conference", 2, "0", '-', "", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own board, since the counts below start from empty bases and DONTPOST
    // differs from case to case.
    ReplyBoard b(5);
    // An empty name is what makes conference 5 unreadable for the caller.
    spitfire::conference(b.table, 5)->name[0] = '\0';
    spitfire::conference(b.table, 2)->public_flag = 1;
    b.set(records::kDontPost, c.dontpost);
    Reply r;
    r.conference = c.byte123;
    r.number = c.number;
    r.status = c.status;
    b.write_msg(message_file({r}));
    EXPECT_EQ(b.post().count, c.lands_in ? 1 : 0);
    // All five bases are counted, so a reply that lands in a second place is noticed too.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(b.count(n), n == c.lands_in ? 1 : 0) << n;
    EXPECT_EQ(b.log().find("TEXT25") != std::string::npos, c.above_table);
    if (!c.lands_in) {
      EXPECT_NE(b.shown.text().find("refused "), std::string::npos) << b.shown.text();
      // These words are common to the log lines of public and private messages, so one search
      // covers both.
      EXPECT_EQ(b.log().find("Message entered"), std::string::npos);
    }
  }
}

TEST_F(PostRepliesTest, TwoHundredIsAConferenceLikeAnyOther) {
  ReplyBoard b(200);
  Reply r;
  r.conference = 200;
  b.write_msg(message_file({r}));
  EXPECT_EQ(b.post().count, 1);
  EXPECT_EQ(b.count(200), 1);
}

TEST_F(PostRepliesTest, PacketForAnotherBoardIsRefusedWhole) {
  board.write_msg(message_file({Reply()}, "mybbs"));
  EXPECT_EQ(board.post().count, 0);
  EXPECT_EQ(board.count(1), 0);
  EXPECT_NE(board.shown.text().find("wrong board MYBBS mybbs\nreport TEXT23\n"), std::string::npos);
  EXPECT_NE(board.log().find("TEXT23"), std::string::npos);

  // A longer identifier in block 0 still matches on the board's length.
  board.set(records::kBbsId, "MYBB");
  // The message file is named after the identifier, so the changed setting calls for a new file
  // name. Only the first four bytes of "MYBBS" are compared with "MYBB".
  board.dir().write("work/MYBB.MSG", message_file({Reply()}, "MYBBS"));
  EXPECT_EQ(board.post().count, 1);
}

TEST_F(PostRepliesTest, MissingMessageFileAndEmptyPacket) {
  EXPECT_EQ(board.post().count, 0);
  EXPECT_NE(board.log().find("TEXT22"), std::string::npos);
  // With no replies the file holds just block 0; this is a normal run that ends with a count of 0,
  // not an error.
  board.write_msg(message_file({}));
  EXPECT_EQ(board.post().count, 0);
  EXPECT_NE(board.shown.text().find("count 0\n"), std::string::npos);
}

TEST_F(PostRepliesTest, MissingBaseFileStopsButKeepsEarlierReplies) {
  board.remove_base_file(3, ".PTR");
  Reply one, three, four;
  three.conference = 3;
  four.conference = 4;
  board.write_msg(message_file({one, three, four}));
  // The result is 0 for a run that stopped, even though the first reply is in its base, as the
  // next check shows.
  EXPECT_EQ(board.post().count, 0);
  EXPECT_EQ(board.count(1), 1);
  EXPECT_EQ(board.count(4), 0);
  EXPECT_NE(board.log().find("TEXT26 " + board.dir().path() + "SFMSG03"), std::string::npos);
}

// A reply packet comes from outside: damaged or hostile fields.
TEST_F(PostRepliesTest, HostileInput) {
  struct Case {
    const char* what;
    Reply reply;
    std::string tail;   // bytes after the reply
    int result;         // post_replies
    int stored_blocks;  // of the first stored message; -1: nothing stored
    const char* logged;
  };
  // 300 bytes of text fill three blocks of 128 (384 bytes), which is the 3 expected in the cases
  // that keep this text.
  auto with = [](auto f) {
    Reply r;
    r.text = std::string(300, 'a');
    f(r);
    return r;
  };
  // A sound reply placed behind the damaged one shows whether posting goes on: the result is 2 if
  // it does and 0 if the packet is stopped.
  std::string next = testing::reply_bytes(Reply());
  const Case cases[] = {
      {"block count 1 has no text", with([](Reply& r) {
         // The block count includes the header block, so 1 means no text at all and zero stored
         // blocks.
         r.block_count = "1";
         r.text = "";
       }),
       next, 2, 0, nullptr},
      {"block count 0 stops the packet", with([](Reply& r) { r.block_count = "0"; }), next, 0, -1, "block count"},
      {"negative block count stops", with([](Reply& r) { r.block_count = "-3"; }), next, 0, -1, "block count"},
      {"non-numeric block count stops", with([](Reply& r) { r.block_count = "ABC"; }), next, 0, -1, "block count"},
      {"block count past the end posts what is there", with([](Reply& r) { r.block_count = "99999"; }), "", 1, 3,
       "TEXT27"},
      {"text cut to 511 blocks", with([](Reply& r) { r.text = std::string(600 * 128, 'b'); }), "", 1, 511, nullptr},
      {"blank addressee", with([](Reply& r) { r.to = ""; }), "", 1, 3, nullptr},
      {"NUL and FF bytes in the names", with([](Reply& r) {
         r.raw_to = std::string("A\0\xFF", 3) + std::string(22, ' ');
         r.subject = std::string("\0\xFF\0", 3);
       }),
       "", 1, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyBoard b(5);
    // Block 0 is put together by hand here so that the tail can follow the reply directly.
    b.write_msg(testing::field("MYBBS", 128) + testing::reply_bytes(c.reply) + c.tail);
    EXPECT_EQ(b.post().count, c.result);
    if (c.stored_blocks < 0) {
      EXPECT_EQ(b.count(1), 0);
    } else {
      ASSERT_GE(b.count(1), 1);
      EXPECT_EQ(get16(b.ptr(1, 0), 162), c.stored_blocks);
    }
    if (c.logged) {
      EXPECT_NE(b.log().find(c.logged), std::string::npos);
    }
    // Nothing but the four base files of each conference, the work files and
    // the board's own files.
    for (const auto& entry : std::filesystem::directory_iterator(b.dir().path())) {
      // The iterator does not descend into directories, so the contents of "work" are not checked.
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.rfind("SFMSG", 0) == 0 || name == "work" || name == "PELTEXT.DAT" || name == "CALLERS.TMP" ||
                  name == "USERS.PEL")
          << name;
    }
  }
  // The NUL/FF case stores the bytes as sent (lowered by the name rule).
  ReplyBoard b(5);
  Reply r;
  r.raw_to = std::string("A\0\xDF", 3) + std::string(22, ' ');
  b.write_msg(message_file({r}));
  ASSERT_EQ(b.post().count, 1);
  // A is kept as the first byte; 00 and DF each come back 20 hex higher, as a blank and FF. The
  // padding blanks are trimmed, leaving three bytes.
  EXPECT_EQ(ltext_at(b.ptr(1, 0), 49), std::string("A \xFF", 3));
}

// Within the first three words all but the first letter is lowered, so the fourth word of "MARY
// ANN DE WITT" keeps its capitals. After a double blank the next word gets no capital: "JOE  BLOW"
// becomes "Joe  blow".
TEST(TrimNameField, ProperCasesTheFirstThreeWords) {
  struct Case {
    const char* in;
    bool proper;
    const char* out;
    int len;
  };
  const Case cases[] = {
      {"JOHN SMITH          ", true, "John Smith", 10},
      {"MARY ANN DE WITT    ", true, "Mary Ann De WITT", 16},
      {"SYSOP               ", true, "Sysop", 5},
      {"JOE  BLOW           ", true, "Joe  blow", 9},
      {"JOHN SMITH          ", false, "JOHN SMITH", 10},
      {"                    ", true, "", 0},
      {"X                   ", true, "X", 1},
  };
  for (const Case& c : cases) {
    char f[21];
    // Exactly 20 bytes are copied, so each input must be padded to that width. No terminator is
    // set, and the result is read by the returned length alone.
    std::memcpy(f, c.in, 20);
    int len = trim_name_field(f, 20, c.proper);
    EXPECT_EQ(len, c.len) << c.in;
    EXPECT_EQ(std::string(f, len), c.out) << c.in;
  }
}

}  // namespace
}  // namespace reply
