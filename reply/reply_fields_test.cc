/*
 * Checks the stored form of a reply by building packet headers in memory and comparing the
 * resulting record with expected values. The table tests run one reply per row: the first covers
 * names, subjects, echo flag and poster mark from the header alone, the last covers values that
 * kludges supply. Between them a single reply checks the private flag, date and reference. Headers
 * pass through reply_bytes and decode_reply_header before prepare_reply, so a failure may also
 * come from the decoding.
 */
#include "reply/reply_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "reply/crc32.h"
#include "reply/reply_test_board.h"

namespace reply {
namespace {

// The day and time of posting, for replies without a usable date.
constexpr char kToday[] = "12/20/26";
constexpr char kNow[] = "02:30:45";

// Goes through crc32_block as prepare_reply does, so the tests check which bytes are summed and
// not the CRC algorithm itself.
uint32_t crc_of(std::string_view s) { return crc32_block(s.data(), static_cast<uint16_t>(s.size())); }

// What the stored form takes from a reply header: the names and subject cut
// and cased, the echo byte, the sender and poster mark, with no board.
TEST(PrepareReply, FieldsAsStored) {
  struct Case {
    const char* what;
    char status;
    const char* to;
    const char* from;
    const char* subject;
    bool network;
    const char* user_name;
    const char* stored_to;
    const char* stored_from;
    const char* stored_subject;
    int echo;  // the conference's echo_flag is 1
    // A std::string and not a const char*, because the mark of a short name holds zero bytes that
    // a C string comparison would stop at: "Al" is stored as two letters and six zeros.
    std::string mark;
  };
  const std::string none;
  const Case cases[] = {
      {"addressee proper-cased", ' ', "SYSOP", "X", "Hi", false, "John Smith", "Sysop", "John Smith", "Hi", 1, none},
      {"three words cased, the fourth kept", ' ', "MARY ANN DE WITT", "X", "Hi", false, "John Smith",
       "Mary Ann De WITT", "John Smith", "Hi", 1, none},
      {"From never trusted outside a network", ' ', "ALL", "FORGED NAME", "Hi", false, "John Smith", "All",
       "John Smith", "Hi", 1, none},
      {"subject kept as written, blanks cut", ' ', "ALL", "X", "MiXeD case  subject", false, "John Smith", "All",
       "John Smith", "MiXeD case  subject", 1, none},
      {"NE: taken off, no echo", ' ', "ALL", "X", "NE:Test", false, "John Smith", "All", "John Smith", "Test", 0, none},
      {"ne: in small letters stays", ' ', "ALL", "X", "ne:Test", false, "John Smith", "All", "John Smith", "ne:Test", 1,
       none},
      {"a full 25-character subject after NE:", ' ', "ALL", "X", "NE:abcdefghijklmnopqrstuv", false, "John Smith",
       "All", "John Smith", "abcdefghijklmnopqrstuv", 0, none},
      {"network sender from the header", ' ', "ALL", "JOE  BLOW", "Hi", true, "John Smith", "All", "Joe  blow", "Hi", 1,
       "John Smi"},
      {"network mark of a short name is 8 long", ' ', "ALL", "JOE", "Hi", true, "Al", "All", "Joe", "Hi", 1,
       std::string("Al\0\0\0\0\0\0", 8)},
      {"blank addressee", ' ', "", "X", "", false, "John Smith", "", "John Smith", "", 1, none},
  };
  spitfire::ConferenceEntry entry;
  // Starts at 1 so that a row with "NE:" shows the flag being cleared; with 0 the two outcomes
  // would look alike.
  entry.echo_flag = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Reply r;
    r.status = c.status;
    r.to = c.to;
    r.from = c.from;
    r.subject = c.subject;
    const std::string bytes = testing::reply_bytes(r);
    const ReplyHeader h = decode_reply_header(reinterpret_cast<const uint8_t*>(bytes.data()));
    // Conference 3 differs from PreparedReply's default of 1, so the checks below show that the
    // argument reaches both the record and the result.
    const PreparedReply p = prepare_reply(h, 3, entry, c.network, c.user_name, kToday, kNow);
    const spitfire::MessageHeaderRecord& m = p.message.header;
    EXPECT_EQ(m.to.text(), c.stored_to);
    EXPECT_EQ(m.to_copy.text(), c.stored_to);
    EXPECT_EQ(m.from.text(), c.stored_from);
    EXPECT_EQ(m.subject.text(), c.stored_subject);
    EXPECT_EQ(m.echo_flag, c.echo);
    EXPECT_EQ(m.poster_mark.text(), c.mark);
    // The expected CRC is that of the cased name, so summing the name as sent, "SYSOP" instead of
    // "Sysop", would fail here.
    EXPECT_EQ(p.message.to_crc, crc_of(c.stored_to));
    EXPECT_EQ(p.message.from_crc, crc_of(c.stored_from));
    EXPECT_EQ(m.conference, 3);
    EXPECT_EQ(p.conference, 3);
  }
}

TEST(PrepareReply, PrivateFlagDateAndReference) {
  testing::Reply r;
  // One of the four status characters that decode_reply_header takes as private.
  r.status = '~';
  // A usable date and time that differ from kToday and kNow, so a fallback to the time of posting
  // would show up in the checks.
  r.date = "01-02-27";
  r.time = "10:20";
  r.reference = "4711";
  const std::string bytes = testing::reply_bytes(r);
  const ReplyHeader h = decode_reply_header(reinterpret_cast<const uint8_t*>(bytes.data()));
  const PreparedReply p = prepare_reply(h, 1, spitfire::ConferenceEntry(), false, "John Smith", kToday, kNow);
  EXPECT_TRUE(p.is_private);
  EXPECT_EQ(p.message.header.private_flag, 1);
  EXPECT_EQ(p.message.header.date_time_length, 17);
  EXPECT_EQ(std::string(p.message.header.date, 8), "01-02-27");
  // The packet's time has no seconds; "10:20" is stored with ":00" added.
  EXPECT_EQ(std::string(p.message.header.time, 8), "10:20:00");
  EXPECT_EQ(p.message.reference, 4711);
}

// A reply header with the given 25-character fields, and its kludges.
struct Sent {
  // The default sender differs from the caller "John Smith", so a header From that slipped through
  // in a local conference would be noticed.
  std::string to = "ALL", from = "SOMEONE ELSE", subject = "Hello", kludges;
  bool network = false;
};

// Runs one reply through the same steps as a packet: the header is encoded and decoded, the
// kludges are parsed from the text, and both go to prepare_reply. When text is given, it receives
// what is left of the message after the kludge lines. The parsed values are views into s.kludges,
// so s has to live until prepare_reply returns.
spitfire::MessageHeaderRecord prepared(const Sent& s, std::string* text = nullptr) {
  testing::Reply r;
  r.to = s.to;
  r.from = s.from;
  r.subject = s.subject;
  const std::string bytes = testing::reply_bytes(r);
  ReplyHeader h = decode_reply_header(reinterpret_cast<const uint8_t*>(bytes.data()));
  const ReplyKludges k = parse_reply_kludges(s.kludges);
  if (text) *text = s.kludges.substr(k.text_start);
  spitfire::ConferenceEntry entry;
  entry.echo_flag = 1;
  return prepare_reply(h, 1, entry, s.network, "John Smith", kToday, kNow, k).message.header;
}

TEST(PrepareReply, LongFieldKludges) {
  // Exactly 30 characters in three words, so it fills the name field, and the "XYZ" added in a row
  // below must be cut. Three words is also as far as the casing goes, which is why the whole name
  // comes out cased.
  const std::string name30 = "BARTHOLOMEW FITZGERALD SMYTHES";
  // Exactly 40 characters. With "NE:" in front, the cut to 40 comes first and the prefix is
  // removed after it, which leaves 37 and ends the stored subject at "exactl".
  const std::string subject40 = "A subject of forty characters, exactly!!";
  struct Case {
    const char* name;
    // In the kludge texts \x01 followed by a blank is a line end. A second one straight after it
    // makes the empty line that closes the kludges, and the body follows.
    Sent sent;
    std::string to, from, subject;
    uint8_t echo;
  } cases[] = {
      {"no kludges", {}, "All", "John Smith", "Hello", 1},
      {"To: and Subject: replace the header, cut to 30 and 40",
       {.kludges = "To: " + name30 + "XYZ\x01 Subject: " + subject40 + "MORE\x01 \x01 Body"},
       "Bartholomew Fitzgerald Smythes",
       "John Smith",
       subject40,
       1},
      {"forged From: in a local conference is ignored",
       {.kludges = "From: The Sysop\x01 \x01 Body"},
       "All",
       "John Smith",
       "Hello",
       1},
      {"From: replaces the packet's sender in a network conference",
       {.kludges = "from:" + name30 + "\x01 \x01 x", .network = true},
       "All",
       "Bartholomew Fitzgerald Smythes",
       "Hello",
       1},
      {"NE: of a long subject",
       {.kludges = "Subject: NE:" + subject40 + "\x01 \x01 x"},
       "All",
       "John Smith",
       "A subject of forty characters, exactl",
       0},
      {"empty values keep the header", {.kludges = "To:\x01 Subject: \x01 \x01 x"}, "All", "John Smith", "Hello", 1},
  };
  for (const Case& c : cases) {
    spitfire::MessageHeaderRecord r = prepared(c.sent);
    EXPECT_EQ(r.to.text(), c.to) << c.name;
    // The copy of the addressee must follow the kludge too, not keep the header's shorter field.
    EXPECT_EQ(r.to_copy.text(), c.to) << c.name;
    EXPECT_EQ(r.from.text(), c.from) << c.name;
    EXPECT_EQ(r.subject.text(), c.subject) << c.name;
    EXPECT_EQ(r.echo_flag, c.echo) << c.name;
  }
}

}  // namespace
}  // namespace reply
