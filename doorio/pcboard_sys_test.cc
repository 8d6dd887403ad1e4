/*
 * Writes PCBOARD.SYS images to a temporary directory, opens them through door_open and compares
 * the session fields, and after door_close the file bytes, with worked values. Two builder
 * functions supply a good record in the newer and the older layout, and most tests change a few
 * offsets of one of them. The fixture's clock starts at midnight, on which the time sums rest. The
 * session is shared state, so the table-driven tests call door_reset_for_testing before each case.
 * The last test checks the MBF conversion alone, without a file.
 */
#include <cstring>
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "doorio/drop_kind_testing.h"
#include "doorio/test_fixture.h"
#include "host/file.h"

namespace doorio {
namespace {

using testing::DoorTest;

// A PCBOARD.SYS record built field by field.
struct Record {
  // Offsets no setter touches stay blank, so a test sees blanks there and not zeros.
  std::string bytes = std::string(kPcboardImageSize, ' ');
  // Overwrites in place without a terminating NUL. The image keeps its length only while offset +
  // t.size() stays within it; a longer text would make the string grow. The setters return the
  // record itself so that calls chain, even on a temporary.
  Record& text(size_t offset, const std::string& t) {
    bytes.replace(offset, t.size(), t);
    return *this;
  }
  // Low byte first, negative values in two's complement: -5 is stored as FB FF.
  Record& word(size_t offset, int v) {
    bytes[offset] = static_cast<char>(v & 0xFF);
    bytes[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
    return *this;
  }
  Record& byte(size_t offset, int v) {
    bytes[offset] = static_cast<char>(v);
    return *this;
  }
};

// The newer layout: ':' at 114 is the colon of the event time.
Record newer_record() {
  Record r;
  // The flags are two-character texts, "-1" for on and " 0" for off, as the checks on
  // local_display and printer_on show.
  r.text(0, "-1").text(2, " 0").text(4, "-1").text(6, " 0").text(8, " ");
  r.byte(9, 'Y').byte(11, 'Y').text(13, "38400").text(18, "14400").word(23, 1234);
  r.text(25, "JOHN").word(54, 5).text(56, "19:30").word(61, 90).word(78, 10);
  r.text(84, "JOHN Q  PUBLIC JR").word(109, 75).byte(111, 3).text(112, "23:00");
  // Offset 119 is the event's slide flag here, but the banked minutes in the older layout. The
  // port at 125 is the digit character, not a number.
  r.word(117, 1).word(119, 0).byte(125, '1').byte(128, 0);
  return r;
}

// The older layout; the time limit is 3600 seconds as an MBF single.
Record older_record() {
  Record r;
  r.text(0, " 0").text(2, "-1").text(4, " 0").text(6, "-1").text(8, " ");
  r.text(10, "2400").text(14, "MARY ANN SMITH").text(41, "MARY").byte(56, 'N').byte(57, 'N');
  // The explicit length 4 is needed because the bytes begin with NUL. Exponent 8C gives 2^12 and
  // the mantissa 0.E1 hex is 0.87890625, and 4096 * 0.87890625 = 3600.
  r.word(70, 77).text(76, std::string("\x00\x00\x61\x8C", 4)).text(84, "23:30");
  r.word(119, -5).byte(125, '1');
  return r;
}

class PcboardTest : public DoorTest {
 protected:
  std::string path() { return dir_.file("PCBOARD.SYS"); }
  // Does not reset the session first; a test that opens twice has to decide that itself.
  OpenResult open_record(const Record& r) {
    dir_.write("PCBOARD.SYS", r.bytes);
    return door_open(path().c_str());
  }
  std::string file_bytes() { return dir_.read("PCBOARD.SYS"); }
  // Tells whether the door has let go of the record: a deny-all open succeeds only when nobody
  // else holds the file. The probe is local, so its own hold ends on return.
  bool can_lock() {
    host::File other;
    return other.open(path(), host::OpenMode::kReadWrite, host::Share::kDenyAll);
  }
};

TEST_F(PcboardTest, ReadsTheNewerLayout) {
  ASSERT_EQ(open_record(newer_record()), OpenResult::kOpened);
  const DoorSession& s = session();
  EXPECT_EQ(s.drop_kind, DropKind::kPcboardNew);
  EXPECT_EQ(s.local_display, 1);
  EXPECT_EQ(s.printer_on, 0);
  EXPECT_EQ(s.page_bell, 1);
  EXPECT_EQ(s.caller_alarm, 0);
  EXPECT_EQ(s.error_correcting, 1);
  EXPECT_EQ(s.color, 1);
  EXPECT_EQ(s.ansi, 1);
  EXPECT_STREQ(s.dte_text, "38400");
  EXPECT_STREQ(s.baud_text, "14400");
  EXPECT_EQ(s.record_number, 1234);
  EXPECT_STREQ(s.first_name, "JOHN");
  // Word 54 holds 5 and arrives with its sign turned.
  EXPECT_EQ(s.used_adjust, -5);
  EXPECT_STREQ(s.call_time, "19:30");  // the BBS's own, kept
  EXPECT_EQ(s.time_limit, 90);
  EXPECT_EQ(s.time_banked, 10);  // carried, not counted in the time left
  EXPECT_EQ(s.time_adjust, 0);
  // The double blank shrinks to one and the fourth word, JR, is dropped.
  EXPECT_STREQ(s.user_name, "JOHN Q PUBLIC");
  EXPECT_EQ(s.minutes_allowed, 75);
  EXPECT_STREQ(s.node, "3");
  EXPECT_STREQ(s.event_time, "23:00");
  EXPECT_EQ(s.event_active, 1);
  EXPECT_EQ(s.event_slide, 0);
  EXPECT_EQ(s.port, 1);
  EXPECT_STREQ(s.port_text, "1");
  EXPECT_EQ(s.local_mode, 0);
  EXPECT_STREQ(s.start_time, "00:00:00");
}

TEST_F(PcboardTest, ReadsTheOlderLayout) {
  ASSERT_EQ(open_record(older_record()), OpenResult::kOpened);
  const DoorSession& s = session();
  EXPECT_EQ(s.drop_kind, DropKind::kPcboardOld);
  EXPECT_EQ(s.local_display, 0);
  EXPECT_EQ(s.printer_on, 1);
  EXPECT_EQ(s.page_bell, 0);
  EXPECT_EQ(s.caller_alarm, 1);
  EXPECT_STREQ(s.baud_text, "2400");
  EXPECT_EQ(s.port, 1);
  EXPECT_STREQ(s.user_name, "MARY ANN SMITH");
  EXPECT_STREQ(s.first_name, "MARY");
  EXPECT_EQ(s.color, 0);
  EXPECT_EQ(s.record_number, 77);
  // The record stores seconds and the session minutes: 3600 / 60.
  EXPECT_EQ(s.time_limit, 60);
  EXPECT_STREQ(s.call_time, "23:30");
  // Taken from word 119, which the newer layout uses for the event.
  EXPECT_EQ(s.time_banked, -5);
  EXPECT_EQ(s.error_correcting, 1);
  EXPECT_STREQ(s.node, " ");
  // 60 minutes from 23:30, and it is midnight: 30 left.
  EXPECT_EQ(s.minutes_allowed, 30);
  EXPECT_EQ(door_time_left(), 30);
}

TEST_F(PcboardTest, OlderLayoutLocalCall) {
  // Four characters fill the whole speed field, 10 to 13. The port digit at 125 is still '1', so
  // port 0 below shows that the local marker wins over it.
  ASSERT_EQ(open_record(older_record().text(10, "LOCA")), OpenResult::kOpened);
  EXPECT_STREQ(session().baud_text, "Local");
  EXPECT_EQ(session().port, 0);
  EXPECT_EQ(session().local_mode, 1);
}

TEST_F(PcboardTest, LayoutIsChosenByTheByteAt114) {
  struct Case {
    char marker;
    DropKind kind;
  } cases[] = {{':', DropKind::kPcboardNew},
               {'.', DropKind::kPcboardOld},
               {' ', DropKind::kPcboardOld},
               {'\0', DropKind::kPcboardOld}};
  for (const Case& c : cases) {
    door_reset_for_testing();
    Record r = newer_record();
    // The newer layout reads the first name at 25, the older at 41. Without the second name the
    // older cases would be refused as unusable before the kind could be compared.
    r.text(41, "JANE").byte(114, c.marker);  // a first name in both places
    ASSERT_EQ(open_record(r), OpenResult::kOpened) << c.marker;
    EXPECT_EQ(session().drop_kind, c.kind) << c.marker;
  }
}

TEST_F(PcboardTest, GraphicsByte) {
  struct Case {
    char graphics;
    int ansi_byte;
    uint16_t color;
    uint16_t ansi;
  } cases[] = {{'Y', 0, 1, 1}, {'N', 0, 0, 0}, {'7', 0, 0, 0}, {'7', 1, 0, 1}, {'N', 1, 0, 1}, {'1', 0, 1, 1}};
  for (const Case& c : cases) {
    door_reset_for_testing();
    ASSERT_EQ(open_record(newer_record().byte(11, c.graphics).byte(128, c.ansi_byte)), OpenResult::kOpened)
        << c.graphics;
    EXPECT_EQ(session().color, c.color) << c.graphics << c.ansi_byte;
    EXPECT_EQ(session().ansi, c.ansi) << c.graphics << c.ansi_byte;
  }
}

TEST_F(PcboardTest, NameAndNodeFields) {
  struct Case {
    std::string name;
    int node;
    const char* user_name;
    const char* node_text;
  } cases[] = {
      {"JOHN Q  PUBLIC JR", 3, "JOHN Q PUBLIC", "3"},
      {"   LEADING", 12, "LEADING", "12"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", 200, "ABCDEFGHIJKLMNOPQRSTUVWXY", "20"},
      {std::string("NUL\0INSIDE", 10), 0, "NUL", "0"},
  };
  for (const Case& c : cases) {
    door_reset_for_testing();
    Record r = newer_record();
    // The field is blanked first, or a short name would keep the end of the builder's longer one.
    // The 25-letter case fills it completely. Node 200 yields "20", as the node text holds two
    // characters.
    r.text(84, std::string(25, ' ')).text(84, c.name).byte(111, c.node);
    ASSERT_EQ(open_record(r), OpenResult::kOpened) << c.name;
    EXPECT_STREQ(session().user_name, c.user_name);
    EXPECT_STREQ(session().node, c.node_text);
  }
}

// A refusal must leave no trace: besides the result code, each case checks that the lock is free
// and the file unchanged. One blank at the start of the first name is enough to refuse a record,
// even with letters after it.
TEST_F(PcboardTest, UnusableRecords) {
  struct Case {
    const char* what;
    std::string bytes;
    OpenResult code;
  } cases[] = {
      {"one byte", "J", OpenResult::kUnusable},
      {"blank at 9-28", newer_record().text(9, std::string(20, ' ')).bytes, OpenResult::kUnusable},
      {"newer, blank first name", newer_record().text(25, " JOHN").bytes, OpenResult::kUnusable},
      {"older, blank first name", older_record().text(41, " ").bytes, OpenResult::kUnusable},
      {"older, blank name", older_record().text(10, std::string(19, ' ')).bytes, OpenResult::kUnusable},
  };
  for (const Case& c : cases) {
    door_reset_for_testing();
    dir_.write("PCBOARD.SYS", c.bytes);
    EXPECT_EQ(door_open(path().c_str()), c.code) << c.what;
    EXPECT_TRUE(can_lock()) << c.what << ": a refused record is not held";
    EXPECT_EQ(file_bytes(), c.bytes) << c.what;
  }
  door_reset_for_testing();
  // A path that cannot be opened has its own code, distinct from a record that was read and
  // refused.
  EXPECT_EQ(door_open(dir_.file("NOPE/PCBOARD.SYS").c_str()), OpenResult::kCannotOpen);
}

TEST_F(PcboardTest, HeldDenyAllWhileOpen) {
  ASSERT_EQ(open_record(newer_record()), OpenResult::kOpened);
  EXPECT_FALSE(can_lock());
  door_close();
  EXPECT_TRUE(can_lock());

  // Another holder keeps the door out.
  host::File other;
  ASSERT_TRUE(other.open(path(), host::OpenMode::kReadWrite, host::Share::kDenyAll));
  EXPECT_EQ(door_open(path().c_str()), OpenResult::kCannotOpen);
  other.close();
  // No reset comes between, so this also shows that a failed open leaves the layer ready for
  // another try.
  EXPECT_EQ(door_open(path().c_str()), OpenResult::kOpened);
}

TEST_F(PcboardTest, FailedPortSpecReleasesTheRecord) {
  const Record r = newer_record();
  dir_.write("PCBOARD.SYS", r.bytes);
  // "PORT:2F8" has one colon where choose_port_spec requires two. The record itself is good, so
  // only the specification can cause the failure.
  EXPECT_EQ(door_open(path().c_str(), "PORT:2F8"), OpenResult::kBadPortSpec);
  EXPECT_TRUE(can_lock());
  EXPECT_EQ(file_bytes(), r.bytes);
}

TEST_F(PcboardTest, NewerLayoutWriteBack) {
  Record r = newer_record();
  ASSERT_EQ(open_record(r), OpenResult::kOpened);
  // Five minutes pass on the fixture's clock, which is what takes the stored 75 minutes down to
  // 70.
  advance_ms(5 * 60 * 1000);
  door_adjust_time(-7);
  EXPECT_EQ(session().time_adjust, -7);
  door_check_time();
  door_close();
  // The adjustment stays pending until door_close adds it to the banked time and clears it. The
  // session can still be read after the close.
  EXPECT_EQ(session().time_banked, 3);
  EXPECT_EQ(session().time_adjust, 0);
  r.word(78, 3).word(109, 70);  // banked 10 - 7; 75 - 5 minutes left
  // Comparing the whole file also proves that no byte outside the two words was rewritten.
  EXPECT_EQ(file_bytes(), r.bytes);
}

TEST_F(PcboardTest, OlderLayoutWriteBack) {
  Record r = older_record();
  ASSERT_EQ(open_record(r), OpenResult::kOpened);
  door_adjust_time(-4);
  door_check_time();  // the minutes left are not stored in this layout
  door_close();
  // -5 banked and -4 adjusted make -9.
  r.word(119, -9);
  EXPECT_EQ(file_bytes(), r.bytes);
}

TEST_F(PcboardTest, TimeOutsideIsChargedOnceAcrossReopens) {
  Record r = newer_record();
  ASSERT_EQ(open_record(r), OpenResult::kOpened);
  door_close();
  EXPECT_EQ(file_bytes(), r.bytes);  // nothing spent, nothing changed
  ASSERT_EQ(door_open(path().c_str()), OpenResult::kOpened);
  door_adjust_time(-2);  // what the external program took
  door_close();
  // This reopen reads the 8 already written. Were the adjustment to survive the close, the next
  // close would charge it again and leave 6.
  ASSERT_EQ(door_open(path().c_str()), OpenResult::kOpened);
  EXPECT_EQ(session().time_banked, 8);
  door_close();
  EXPECT_EQ(file_bytes(), r.word(78, 8).bytes);
}

TEST_F(PcboardTest, EventCutsTheTimeAndAdjustments) {
  // Event at 01:00, 75 minutes allowed at midnight: cut to 60.
  ASSERT_EQ(open_record(newer_record().text(112, "01:00")), OpenResult::kOpened);
  EXPECT_EQ(session().minutes_allowed, 60);
  EXPECT_NE(sent().find("Warning, Time adjusted due to upcoming event!"), std::string::npos);
  door_adjust_time(10);  // would run past the event
  EXPECT_EQ(session().time_adjust, 0);
  // A sliding event leaves both alone.
  door_reset_for_testing();
  // A nonzero word at 119 marks the event as sliding, so the same 01:00 no longer cuts the 75
  // minutes.
  ASSERT_EQ(open_record(newer_record().text(112, "01:00").word(119, 1)), OpenResult::kOpened);
  EXPECT_EQ(session().minutes_allowed, 75);
}

TEST_F(PcboardTest, ShortRecordIsWrittenBackAtItsOwnLength) {
  Record r = newer_record();
  // The cut falls inside the word at 119, keeping its low byte only, and drops the port digit at
  // 125. The record must open all the same.
  const std::string short_record = r.bytes.substr(0, 120);
  dir_.write("PCBOARD.SYS", short_record);
  ASSERT_EQ(door_open(path().c_str()), OpenResult::kOpened);
  door_adjust_time(-1);
  door_close();
  std::string expected = short_record;
  // 10 - 1 = 9; the high byte at 79 is already zero.
  expected[78] = 9;
  ASSERT_EQ(file_bytes().size(), 120u);
  EXPECT_EQ(file_bytes(), expected);
}

TEST_F(PcboardTest, LongerFileKeepsItsTail) {
  Record r = newer_record();
  const std::string tail = "TAIL OF A LONGER RECORD";
  dir_.write("PCBOARD.SYS", r.bytes + tail);
  ASSERT_EQ(door_open(path().c_str()), OpenResult::kOpened);
  door_close();
  // The image is written over the front of the file, which must be neither cut nor padded.
  EXPECT_EQ(file_bytes(), r.bytes + tail);
}

TEST_F(PcboardTest, ShortAndHostileRecordsNeverOverrun) {
  std::vector<std::string> inputs = testing::hostile_texts();
  const std::string whole = newer_record().bytes;
  const std::string old_whole = older_record().bytes;
  // Cuts both layouts at each length from 0 up to one byte short, so each field is met whole,
  // split and absent.
  for (size_t n = 0; n < whole.size(); ++n) {
    inputs.push_back(whole.substr(0, n));
    inputs.push_back(old_whole.substr(0, n));
  }
  inputs.push_back(std::string(kPcboardImageSize, '\xFF'));
  inputs.push_back(std::string(kPcboardImageSize, '\0'));
  for (const std::string& bytes : inputs) {
    door_reset_for_testing();
    dir_.write("PCBOARD.SYS", bytes);
    const OpenResult code = door_open(path().c_str());
    EXPECT_TRUE(code == OpenResult::kOpened || code == OpenResult::kUnusable) << bytes.size();
    testing::expect_fields_fit(session(), std::to_string(bytes.size()) + " bytes");
    // Called after refused opens too, so closing without an open record has to be harmless.
    door_close();
    const std::string after = file_bytes();
    EXPECT_EQ(after.size(), bytes.size());
    // Bytes inside the image may change on close, but the length and whatever lies beyond the
    // image may not.
    if (bytes.size() > kPcboardImageSize) {
      EXPECT_EQ(after.substr(kPcboardImageSize), bytes.substr(kPcboardImageSize));
    }
  }
}

// The last byte is the exponent, biased by 128, and the top bit of the third is the sign, hiding
// an implied leading mantissa one. 70 86 gives 0.9375 * 2^6 = 60. Fractions are dropped (80 is
// 0.5, so 0), exponent 0 means zero whatever the mantissa, and a value too large stops at
// INT32_MAX.
TEST(MbfSingle, IntegerPart) {
  struct Case {
    uint8_t bytes[4];
    int32_t value;
  } cases[] = {
      {{0x00, 0x00, 0x61, 0x8C}, 3600},      {{0x00, 0x00, 0x70, 0x86}, 60},    {{0x00, 0x00, 0x00, 0x81}, 1},
      {{0x00, 0x00, 0x00, 0x80}, 0},         {{0x00, 0x00, 0xE1, 0x8C}, -3600}, {{0x12, 0x34, 0x56, 0x00}, 0},
      {{0x00, 0x00, 0x7F, 0xFF}, INT32_MAX}, {{0xFF, 0xFF, 0x7F, 0x01}, 0},     {{0x00, 0x00, 0x00, 0x98}, 0x800000},
  };
  for (const Case& c : cases) EXPECT_EQ(mbf_single_to_int(c.bytes), c.value) << c.value;
}

}  // namespace
}  // namespace doorio
