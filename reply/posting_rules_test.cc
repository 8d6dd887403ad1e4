/*
 * Checks the routing, resuming and text rules as tables of cases, without posting anything.
 * header() writes a reply with the test board's helpers and decodes it, so route_reply gets a
 * header made from packet bytes; five_conferences() supplies the table it is judged against. The
 * later tests pass plain values, as those functions need no reply header.
 */
#include "reply/posting_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reply/reply_test_board.h"

namespace reply {
namespace {

// A board of five conferences: 2 takes public messages only, 4 is a
// network conference, the caller may not read 5.
spitfire::ConferenceTable five_conferences() {
  spitfire::ConferenceTable t;
  t.conference_count = 5;
  t.loaded = true;
  // Conference 5 keeps an empty name, which is how the table marks a conference the caller may not
  // read. Entries are stored from index 0, so number n goes to n - 1.
  for (int n = 1; n <= 4; ++n) std::snprintf(t.entries[n - 1].name, sizeof t.entries[n - 1].name, "Conf %d", n);
  t.entries[1].public_flag = 1;
  t.net_flags[4] = 1;
  return t;
}

// The header as a reader writes it, decoded as posting reads it.
ReplyHeader header(int byte123, char status, const char* to, const char* subject) {
  testing::Reply r;
  r.conference = byte123;
  r.status = status;
  r.to = to;
  r.subject = subject;
  const std::string bytes = testing::reply_bytes(r);
  return decode_reply_header(reinterpret_cast<const uint8_t*>(bytes.data()));
}

TEST(RouteReply, Table) {
  struct Case {
    const char* what;
    int byte123;
    char status;
    const char* to;
    const char* subject;
    bool loaded;
    bool dont_post;
    Route route;
    int conference;
    bool no_table, above_table, network;
  };
  const char* door = "PELORIN";  // with the blanks of the padded field
  // The control cases keep the number as sent, such as 7 or 99, with above_table false, because
  // route_reply returns before it compares the number with the table. Without a table the number
  // is 1 even for them, as that step comes earlier.
  const Case cases[] = {
      {"readable conference", 3, ' ', "ALL", "Hi", true, false, Route::kPost, 3, false, false, false},
      {"conference 0 is 1", 0, ' ', "ALL", "Hi", true, false, Route::kPost, 1, false, false, false},
      {"network conference", 4, ' ', "ALL", "Hi", true, false, Route::kPost, 4, false, false, true},
      {"public reply, public-only conference", 2, '-', "ALL", "Hi", true, false, Route::kPost, 2, false, false, false},
      {"private reply, public-only conference", 2, '*', "ALL", "Hi", true, false, Route::kRefusedPrivate, 2, false,
       false, false},
      {"grave accent is private", 2, '`', "ALL", "Hi", true, false, Route::kRefusedPrivate, 2, false, false, false},
      {"private reply elsewhere", 3, '+', "ALL", "Hi", true, false, Route::kPost, 3, false, false, false},
      {"unreadable conference", 5, ' ', "ALL", "Hi", true, false, Route::kRefusedUnreadable, 5, false, false, false},
      {"above the table goes to 1", 99, ' ', "ALL", "Hi", true, false, Route::kPost, 1, false, true, false},
      {"above the table with DONTPOST", 99, ' ', "ALL", "Hi", true, true, Route::kRefusedNoConference, 1, false, true,
       false},
      {"DONTPOST leaves a conference of the table alone", 3, ' ', "ALL", "Hi", true, true, Route::kPost, 3, false,
       false, false},
      {"no table: conference 1", 3, ' ', "ALL", "Hi", false, false, Route::kPost, 1, true, false, false},
      {"no table with DONTPOST", 3, ' ', "ALL", "Hi", false, true, Route::kRefusedNoConference, 1, true, false, false},
      {"CONFIG to the door", 7, ' ', door, "CONFIG", true, false, Route::kConfigMessage, 7, false, false, false},
      {"CONFIG is its first six bytes", 1, ' ', door, "CONFIGURE", true, false, Route::kConfigMessage, 1, false, false,
       false},
      {"config in small letters is a subject", 1, ' ', door, "config", true, false, Route::kControlSubject, 1, false,
       false, false},
      {"subject command outside the table, not checked here", 99, ' ', "QMAIL", "DROP", true, true,
       Route::kControlSubject, 99, false, false, false},
      {"private control message to a public-only conference", 2, '*', "MARKMAIL", "ADD", true, false,
       Route::kControlSubject, 2, false, false, false},
      {"control message without a table", 9, ' ', door, "RESET", false, true, Route::kControlSubject, 1, true, false,
       false},
      {"door name in small letters is a reply", 3, ' ', "Pelorin", "ADD", true, false, Route::kPost, 3, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh table for each case, in which only loaded changes: the names stay, so without a
    // table conference 1 is still readable and the reply to 3 is posted there unless DONTPOST
    // refuses it.
    spitfire::ConferenceTable t = five_conferences();
    t.loaded = c.loaded;
    const ReplyRoute r = route_reply(header(c.byte123, c.status, c.to, c.subject), t, c.dont_post);
    EXPECT_EQ(r.route, c.route);
    EXPECT_EQ(r.conference, c.conference);
    EXPECT_EQ(r.no_table, c.no_table);
    EXPECT_EQ(r.above_table, c.above_table);
    EXPECT_EQ(r.network, c.network);
  }
}

// A reply moved to conference 1 takes that conference's rules.
TEST(RouteReply, MovedReplyMeetsTheRulesOfConferenceOne) {
  // 99 lies above the table of 5 and, with dont_post false, becomes 1. The public_flag set here
  // then refuses the private reply.
  spitfire::ConferenceTable t = five_conferences();
  t.entries[0].public_flag = 1;
  EXPECT_EQ(route_reply(header(99, '*', "ALL", "Hi"), t, false).route, Route::kRefusedPrivate);
  t.entries[0].name[0] = '\0';
  EXPECT_EQ(route_reply(header(99, ' ', "ALL", "Hi"), t, false).route, Route::kRefusedUnreadable);
}

TEST(ResumeRules, RepliesToSkip) {
  struct Case {
    const char* what;
    // In order: in_progress, packet_crc, replies_in. The count 7 is used only if the flag is on
    // and the checksum is the same.
    RecordedProgress record;
    uint32_t crc;
    uint32_t skip;
  } cases[] = {
      {"nothing in progress", {false, 0x1234, 7}, 0x1234, 0},
      {"another packet in progress", {true, 0x1234, 7}, 0x9999, 0},
      {"this packet", {true, 0x1234, 7}, 0x1234, 7},
      {"this packet, none in yet", {true, 0x1234, 0}, 0x1234, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(replies_to_skip(c.record, c.crc), c.skip) << c.what;
}

TEST(ResumeRules, SkippedPartMatches) {
  // Stopped on packet 0xAB with 3 replies in, after 1024 bytes (8 blocks of 128) with the checksum
  // 0x5555.
  const StopPoint here{true, 0xAB, 3, 1024, 0x5555};
  // The first three cases pass an offset and checksum unlike those of the stop and still match,
  // since the stop is for no packet, another packet or another count. After that both values must
  // agree, so 896 with the right checksum fails.
  struct Case {
    const char* what;
    StopPoint stop;
    uint32_t crc, skipped;
    int64_t offset;
    uint32_t prefix_crc;
    bool matches;
  } cases[] = {
      {"this run stopped on nothing", StopPoint{}, 0xAB, 3, 512, 0x1, true},
      {"stopped on another packet", here, 0xCD, 3, 512, 0x1, true},
      {"stopped after another count", here, 0xAB, 4, 512, 0x1, true},
      {"the same bytes", here, 0xAB, 3, 1024, 0x5555, true},
      {"the replies end elsewhere", here, 0xAB, 3, 896, 0x5555, false},
      {"other bytes, same length", here, 0xAB, 3, 1024, 0x5556, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(skipped_part_matches(c.stop, c.crc, c.skipped, c.offset, c.prefix_crc), c.matches) << c.what;
}

TEST(PostingTexts, ReceivedIdentifierAndLogLine) {
  // Just the first 9 bytes count: "ABCDEFGHIJKL" loses JKL, and "mybbs" is cut at its blanks
  // before "rest" is reached. Blanks inside, as in "AB  CD", stay.
  struct Case {
    const char* block0;
    const char* shown;
  } ids[] = {{"mybbs     rest", "mybbs"}, {"ABCDEFGHIJKL", "ABCDEFGHI"}, {"          ", ""}, {"AB  CD    ", "AB  CD"}};
  for (const Case& c : ids) {
    uint8_t block0[128] = {};
    // Copied without its NUL; each case has at least 9 characters, so the bytes that are read all
    // come from it.
    std::memcpy(block0, c.block0, std::strlen(c.block0));
    EXPECT_STREQ(received_identifier(block0).text, c.shown) << c.block0;
  }
  EXPECT_STREQ(posted_log_line(true, 2).text, "Private Message entered in Conference 2");
  EXPECT_STREQ(posted_log_line(false, 255).text, "Public Message entered in Conference 255");
}

}  // namespace
}  // namespace reply
