#include "qwk/scan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "qwk/qwk_header.h"
#include "qwk/qwk_test_board.h"
#include "records/text_entries.h"

namespace qwk {
namespace {

using testing::Board;
using testing::header_block;
using testing::kPlainBanner;
using testing::Msg;
using testing::read_all;
using testing::text_blocks;

Msg msg(int32_t number, const std::string& from, const std::string& to, const std::string& text = "x") {
  Msg m;
  m.number = number;
  m.from = from;
  m.to = to;
  m.text = text;
  return m;
}

bool exists(const std::string& p) { return std::filesystem::exists(p); }

TEST(Scan, WritesHeadersTextBlocksAndIndexes) {
  Board b;
  Msg m1 = msg(1, "Bob Smith", "ALL", "Hello\x01 world");
  Msg m2 = msg(2, "Jane Roe", "John Doe", "Psst");
  m2.priv = true;
  m2.subject = "Secret";
  Msg m3 = msg(3, "Jane Roe", "Someone", "not for you");
  m3.priv = true;
  Msg m4 = msg(4, "Jane Roe", "All", std::string(130, 'y'));
  m4.thread = true;
  m4.thread_number = 1;
  m4.subject = "Re: Hi";
  m4.date = "12-31-99";
  m4.time = "23:59:00";
  b.add_conference(1, "General", {m1, m2, m3, m4});

  const ScanResult r = b.scan();
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(r.yours, 1);

  std::string expected = kPlainBanner;
  expected += header_block(' ', "1", "03-07-95", "14:05", "ALL", "BOB SMITH", "Hi", "0", 2, 1, 1);
  expected += text_blocks("Hello\xE3world\xE3");
  expected += header_block('+', "2", "03-07-95", "14:05", "JOHN DOE", "JANE ROE", "Secret", "0", 2, 1, 2);
  expected += text_blocks("Psst\xE3");
  expected += header_block(' ', "4", "12-31-99", "23:59", "ALL", "JANE ROE", "Re: Hi", "1", 3, 1, 3);
  expected += text_blocks(std::string(130, 'y') + "\xE3");
  EXPECT_EQ(read_all(b.work("MESSAGES.DAT")), expected);

  // Headers at blocks 2, 4 and 6; the caller's message at 4.
  EXPECT_EQ(read_all(b.work("001.NDX")), std::string("\0\0\0\x82\x01\0\0\0\x83\x01\0\0\x40\x83\x01", 15));
  EXPECT_EQ(read_all(b.work("PERSONAL.NDX")), std::string("\0\0\0\x83\x01", 5));

  // The caller's message is now marked received in the base, nothing else.
  std::string ptr = read_all(b.base(1, ".PTR"));
  EXPECT_EQ(ptr[256 + 159], 1);
  EXPECT_EQ(ptr[159], 0);
  EXPECT_EQ(ptr[3 * 256 + 159], 0);
  EXPECT_EQ(b.table.entries[0].new_pointer, 4);
}

TEST(Scan, StatusCharacters) {
  Board b;
  Msg pub = msg(1, "A", "Other");
  pub.received = true;
  Msg priv_old = msg(2, "A", "John Doe");
  priv_old.priv = true;
  Msg to_me_public = msg(3, "A", "JOHN DOE");
  b.add_conference(1, "General", {pub, priv_old, to_me_public});
  ASSERT_EQ(b.scan().count, 3);
  std::string dat = read_all(b.work("MESSAGES.DAT"));
  ASSERT_EQ(dat.size(), 7u * 128);
  EXPECT_EQ(dat[128], '-');      // public, received earlier
  EXPECT_EQ(dat[3 * 128], '+');  // private to the caller: marked before the status is chosen
  EXPECT_EQ(dat[5 * 128], '-');  // public to the caller
}

struct SelectCase {
  const char* name;
  int mode;
  Msg message;
  bool include_own;
  bool selected;
};

Msg with_flags(Msg m, bool priv, bool deleted) {
  m.priv = priv;
  m.deleted = deleted;
  return m;
}

TEST(Scan, SelectionRules) {
  const SelectCase cases[] = {
      {"public to all, mode 1", 1, msg(1, "A", "Bob"), true, true},
      {"deleted never", 1, with_flags(msg(1, "A", "John Doe"), false, true), true, false},
      {"private to other", 1, with_flags(msg(1, "A", "Bob"), true, false), true, false},
      {"private from me", 1, with_flags(msg(1, "john doe", "Bob"), true, false), true, true},
      {"mode 2 to other", 2, msg(1, "A", "Bob"), true, false},
      {"mode 2 to me", 2, msg(1, "A", "john DOE"), true, true},
      {"mode 3 ALL USERS", 3, msg(1, "A", "ALL USERS"), true, true},
      {"mode 3 ALLEN", 3, msg(1, "A", "ALLEN"), true, false},
      {"mode 3 bare All", 3, msg(1, "A", "All"), true, false},
      {"mode 3 to me", 3, msg(1, "A", "John Doe"), true, true},
      {"own left out", 1, msg(1, "John Doe", "Bob"), false, false},
      {"own kept", 1, msg(1, "John Doe", "Bob"), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    if (c.include_own)
      b.user.option_c |= 1;
    else
      b.user.option_c &= static_cast<uint8_t>(~1);
    b.add_conference(1, "General", {c.message}, c.mode);
    EXPECT_EQ(b.scan().count, c.selected ? 1 : 0);
  }
}

TEST(Scan, SysopSeesPrivateMail) {
  Board b;
  b.table.caller_level = 100;
  Msg m = with_flags(msg(1, "A", "Bob"), true, false);
  b.add_conference(1, "General", {m});
  EXPECT_EQ(b.scan().count, 1);
  EXPECT_EQ(read_all(b.work("MESSAGES.DAT"))[128], '*');
}

TEST(Scan, NetworkConferenceAndBanner) {
  Board b;
  b.user_state.network_user = true;
  Msg local = msg(1, "Bob", "Someone");  // mode 2 would skip it; an echo without mark goes out
  local.echo = true;
  Msg mine = msg(2, "Bob", "Someone");
  mine.echo = true;
  mine.poster_mark = "John Doe";  // uploaded by this caller: not sent back
  Msg other = msg(3, "Bob", "Someone");
  other.echo = true;
  other.poster_mark = "Other";  // someone else's upload: the scan mode decides
  Msg ends = msg(4, "Bob", "Someone", std::string(127, 'a') + "\x01 ");
  ends.echo = true;
  b.add_conference(1, "Echo", {local, mine, other, ends}, 2);
  b.table.net_flags[1] = 1;
  ASSERT_EQ(b.scan().count, 2);
  std::string dat = read_all(b.work("MESSAGES.DAT"));
  EXPECT_EQ(dat.substr(0, 128),
            "MarkMail Compatibility / NetSysop Access Packet generated by Pelorin, .QWK-compatible mail door "
            "for Spitfire by KT Rowden       ");
  // The trailing two-byte line-end block of message 4 is left out.
  ASSERT_EQ(dat.size(), 128u * 5);
  EXPECT_EQ(dat.substr(3 * 128 + 1, 1), "4");
  EXPECT_EQ(dat.substr(4 * 128, 128), std::string(127, 'a') + "\xE3");
}

TEST(Scan, PacketLimitStopsTheScan) {
  Board b;
  b.user.max_per_packet = 10;
  std::vector<Msg> first, second;
  for (int i = 1; i <= 15; ++i) first.push_back(msg(100 + i, "A", "Bob"));
  second.push_back(msg(1, "A", "Bob"));
  b.add_conference(1, "One", first);
  b.add_conference(2, "Two", second);
  b.table.entries[1].new_pointer = 77;
  ASSERT_EQ(b.scan().count, 10);
  EXPECT_NE(b.shown.text().find("finished\nlimit\n"), std::string::npos) << b.shown.text();
  EXPECT_EQ(b.table.entries[0].new_pointer, 110);
  EXPECT_EQ(b.table.entries[1].new_pointer, 77);  // not reached
  EXPECT_FALSE(exists(b.work("002.NDX")));
  EXPECT_EQ(read_all(b.work("MESSAGES.DAT")).size(), 128u * 21);
}

TEST(Scan, ConferenceLimitMovesOn) {
  Board b;
  b.user.max_per_conference = 2;
  b.add_conference(1, "One", {msg(1, "A", "B"), msg(2, "A", "B"), msg(3, "A", "B")});
  b.add_conference(2, "Two", {msg(7, "A", "B"), msg(8, "A", "B")});
  ASSERT_EQ(b.scan().count, 4);
  EXPECT_EQ(b.table.entries[0].new_pointer, 2);
  EXPECT_EQ(b.table.entries[1].new_pointer, 8);
  std::string dat = read_all(b.work("MESSAGES.DAT"));
  ASSERT_EQ(dat.size(), 128u * 9);
  EXPECT_EQ(dat[7 * 128 + 123], 2);  // conference field of the fourth message
  EXPECT_EQ(dat[7 * 128 + 125], 4);  // its logical number
}

TEST(Scan, PointersAndNoNewMessages) {
  Board b;
  b.add_conference(1, "One", {msg(1, "A", "B"), msg(2, "A", "B"), msg(3, "A", "B")}, 1, 2);
  b.add_conference(7, "Seven", {msg(1, "A", "B")}, 1, 1);
  ASSERT_EQ(b.scan().count, 1);
  EXPECT_EQ(b.table.entries[0].last_read, 2);
  EXPECT_EQ(read_all(b.work("MESSAGES.DAT"))[129], '3');
  EXPECT_TRUE(exists(b.work("001.NDX")));
  EXPECT_FALSE(exists(b.work("007.NDX")));
  EXPECT_EQ(b.table.entries[6].new_pointer, 1);
}

// A pointer above the newest message (a base renumbered by the BBS) comes
// back to the newest message there; one at or below it stays where the scan
// left it.
// A conference read to its end opens no output file at all: folders in the
// way of its index files would make any open of them fail.
TEST(Scan, ConferenceReadToItsEndMakesNoFiles) {
  Board b;
  b.add_conference(1, "Read", {msg(1, "A", "John Doe"), msg(2, "A", "B")}, 1, 2);
  b.add_conference(2, "Empty", {}, 1, 0);
  std::filesystem::create_directories(b.work("001.NDX"));
  std::filesystem::create_directories(b.work("PERSONAL.NDX"));
  const ScanResult r = b.scan();
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(std::filesystem::is_directory(b.work("001.NDX")));
  EXPECT_FALSE(exists(b.work("002.NDX")));
  EXPECT_EQ(b.table.entries[0].new_pointer, 2);
  // The row still shows the High column.
  EXPECT_NE(b.shown.text().find("row 1 Read\npointer   2\nhigh 2\ncounts 0 0\nend\n"), std::string::npos)
      << b.shown.text();
}

// Index files left by an earlier scan, in another case: the one of a
// conference with nothing new goes, the one of a conference with mail is
// written over rather than joined by a second file.
TEST(Scan, IndexFilesOfAnEarlierScanInAnyCase) {
  Board b;
  b.add_conference(1, "Read", {msg(1, "A", "B")}, 1, 1);
  b.add_conference(2, "New", {msg(1, "A", "B")}, 1, 0);
  std::filesystem::create_directories(b.work_dir());
  for (const char* name : {"001.ndx", "002.nDx"}) {
    host::File f;
    ASSERT_TRUE(f.open(b.work(name), host::OpenMode::kCreate));
    ASSERT_TRUE(f.write_all("stale"));
  }
  ASSERT_EQ(b.scan().count, 1);
  EXPECT_FALSE(exists(b.work("001.ndx")));
  EXPECT_FALSE(exists(b.work("001.NDX")));
  EXPECT_FALSE(exists(b.work("002.NDX")));
  EXPECT_EQ(read_all(b.work("002.nDx")).size(), 5u);
  EXPECT_NE(read_all(b.work("002.nDx")), "stale");
}

TEST(Scan, PointerPastTheEndComesBack) {
  Board b;
  b.add_conference(1, "Renumbered", {msg(1, "A", "B"), msg(2, "A", "B"), msg(3, "A", "B")}, 1, 40);
  b.add_conference(2, "Read", {msg(1, "A", "B"), msg(2, "A", "B")}, 1, 2);
  b.add_conference(3, "Empty", {}, 1, 9);
  ASSERT_EQ(b.scan().count, 0);
  EXPECT_EQ(b.table.entries[0].new_pointer, 3);
  EXPECT_EQ(b.table.entries[1].new_pointer, 2);
  EXPECT_EQ(b.table.entries[2].new_pointer, 0) << "no message to come back to";
}

TEST(Scan, NoIndexWritesNoIndexFiles) {
  Board b;
  b.user.option_c |= 0x80;
  b.add_conference(1, "One", {msg(1, "A", "John Doe")});
  ASSERT_EQ(b.scan().count, 1);
  EXPECT_FALSE(exists(b.work("001.NDX")));
  EXPECT_FALSE(exists(b.work("PERSONAL.NDX")));
  EXPECT_TRUE(exists(b.work("MESSAGES.DAT")));
}

TEST(Scan, NoProtocolWhenRemote) {
  Board b;
  doorio::door_records().session.local_mode = 0;
  b.add_conference(1, "One", {msg(1, "A", "B")});
  EXPECT_EQ(b.scan().count, -1);
  EXPECT_FALSE(exists(b.work("MESSAGES.DAT")));
}

// Walks MESSAGES.DAT by the block counts: every header must be active and
// the blocks must add up to the file size.
int count_well_formed(const std::string& dat) {
  if (dat.size() % 128 != 0 || dat.size() < 128) return -1;
  size_t at = 128;
  int n = 0;
  while (at < dat.size()) {
    QwkMessageHeader h = decode_header(std::string_view(dat).substr(at, 128));
    if (h.active != kActive) return -1;
    int64_t blocks = field_number(h.block_count);
    if (blocks < 2) return -1;
    at += static_cast<size_t>(blocks) * 128;
    ++n;
  }
  return at == dat.size() ? n : -1;
}

TEST(Scan, DamagedBasesGiveAWellFormedPacket) {
  Board b;
  // 1: a message whose text lies past the .DAT end, one with used counts 0
  // and 200, one with an over-long name length byte.
  b.add_conference(1, "Damaged", {msg(1, "A", "B", "one"), msg(2, "A", "B", "two"), msg(3, "A", "B", "three")});
  {
    std::string ptr = read_all(b.base(1, ".PTR"));
    testing::put16(ptr, 160, 500);  // first block far past the end
    testing::put16(ptr, 162, 3);
    ptr[2 * 256 + 49] = static_cast<char>(250);  // addressee length beyond its 30 bytes
    testing::write_all(b.base(1, ".PTR"), ptr);
    std::string dat = read_all(b.base(1, ".DAT"));
    dat[2 * 128] = 0;                       // message 2: used count 0
    dat[3 * 128] = static_cast<char>(200);  // message 3: used count above 127
    testing::write_all(b.base(1, ".DAT"), dat);
  }
  // 2: a short .IDX (a partial trailing record) and a partial .PTR record.
  b.add_conference(2, "Short", {msg(1, "A", "B"), msg(2, "A", "B")});
  {
    std::string idx = read_all(b.base(2, ".IDX"));
    testing::write_all(b.base(2, ".IDX"), idx.substr(0, 16 + 7));
    std::string ptr = read_all(b.base(2, ".PTR"));
    testing::write_all(b.base(2, ".PTR"), ptr.substr(0, 256 + 100));
  }
  // 3: a text longer than 64 KiB.
  b.add_conference(3, "Long", {msg(1, "A", "B", std::string(70000, 'z'))});
  // 4: no base files at all.
  b.add_conference(4, "Missing", {});
  std::filesystem::remove(b.base(4, ".PTR"));
  // Nothing here is addressed to the caller: the scan writes no byte into
  // any base.
  std::vector<std::pair<std::string, std::string>> before;
  for (int c = 1; c <= 4; ++c)
    for (const char* ext : {".DAT", ".IDX", ".PTR", ".LMR"})
      if (std::filesystem::exists(b.base(c, ext))) before.push_back({b.base(c, ext), read_all(b.base(c, ext))});

  int n = b.scan().count;
  EXPECT_EQ(n, 5);
  for (const auto& [path, bytes] : before) EXPECT_EQ(read_all(path), bytes) << path;
  std::string dat = read_all(b.work("MESSAGES.DAT"));
  EXPECT_EQ(count_well_formed(dat), n);
  EXPECT_NE(b.log().find("* Error opening message base: " + b.base_dir() + "SFMSG04"), std::string::npos);
  // The long text is cut at 64 KiB and ends with a line end: 513 text blocks.
  std::string ndx3 = read_all(b.work("003.NDX"));
  ASSERT_EQ(ndx3.size(), 5u);
  int32_t block = from_mbf(std::span<const uint8_t, 4>(reinterpret_cast<const uint8_t*>(ndx3.data()), 4));
  QwkMessageHeader h = decode_header(std::string_view(dat).substr((block - 1) * 128, 128));
  EXPECT_EQ(trim_field(h.block_count), "514");
  EXPECT_EQ(dat.size(), static_cast<size_t>(block - 1 + 514) * 128);
}

}  // namespace
}  // namespace qwk

namespace qwk {
namespace {

// What the caller is told of a scan, in order: the settings, the table,
// the row of each conference scanned (none for one not selected).
TEST(Scan, ShowsSettingsAndTableRows) {
  Board b;
  b.user.max_per_packet = 0;
  b.add_conference(1, "General", {msg(1, "A", "John Doe"), msg(2, "A", "B"), msg(4, "A", "B")}, 1, 0, true);
  b.add_conference(2, "Unselected", {msg(1, "A", "B")}, 0);
  b.add_conference(3, "Yours", {msg(1, "A", "B")}, 2, 0);
  ASSERT_EQ(b.scan().count, 3);
  EXPECT_EQ(b.shown.text(),
            "starting\n"
            "summary John Doe max 0 None 950301\n"
            "table\n"
            "row 1 General\npointer Public 0\nhigh 4\ncounts 1 3\nend\n"
            "row 3 Yours\npointer Yours 0\nhigh 1\ncounts 0 0\nend\n"
            "finished\n");
}

}  // namespace
}  // namespace qwk

namespace qwk {
namespace {

TEST(Scan, SpaceBarAndEndingAbort) {
  {
    SCOPED_TRACE("space before the first conference");
    Board b;
    b.add_conference(1, "One", {msg(1, "A", "B")});
    b.shown.keys = {' '};
    EXPECT_EQ(b.scan().count, -1);
    EXPECT_EQ(read_all(b.work("MESSAGES.DAT")).size(), 128u);
  }
  {
    SCOPED_TRACE("space after the first message");
    Board b;
    b.add_conference(1, "One", {msg(1, "A", "B"), msg(2, "A", "B"), msg(3, "A", "B")});
    b.shown.keys = {'x', ' '};
    EXPECT_EQ(b.scan().count, -1);
    EXPECT_EQ(read_all(b.work("MESSAGES.DAT")).size(), 3u * 128);  // the message written stays whole
    EXPECT_EQ(b.table.entries[0].new_pointer, 0);
  }
  {
    SCOPED_TRACE("session ending");
    Board b;
    b.add_conference(1, "One", {msg(1, "A", "B"), msg(2, "A", "B")});
    b.add_conference(2, "Two", {msg(1, "A", "B")});
    b.shown.stop = true;
    EXPECT_EQ(b.scan().count, -1);
    EXPECT_EQ(read_all(b.work("MESSAGES.DAT")).size(), 3u * 128);
    EXPECT_EQ(b.table.entries[0].new_pointer, 0);
  }
}

}  // namespace
}  // namespace qwk

namespace qwk {
namespace {

TEST(Scan, BlockCountsAtTheBlockEdge) {
  const struct {
    size_t text_length;  // stored, no line end: the converted text is one longer
    const char* blocks;
  } cases[] = {{127, "2"}, {128, "3"}, {0, "2"}, {255, "3"}, {256, "4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text_length);
    Board b;
    b.add_conference(1, "One", {msg(1, "A", "B", std::string(c.text_length, 'k')), msg(2, "A", "B")});
    ASSERT_EQ(b.scan().count, 2);
    std::string dat = read_all(b.work("MESSAGES.DAT"));
    QwkMessageHeader h = decode_header(std::string_view(dat).substr(128, 128));
    EXPECT_EQ(trim_field(h.block_count), c.blocks);
    // The next header follows right after: its NDX entry says where.
    std::string ndx = read_all(b.work("001.NDX"));
    ASSERT_EQ(ndx.size(), 10u);
    int32_t second = from_mbf(std::span<const uint8_t, 4>(reinterpret_cast<const uint8_t*>(ndx.data() + 5), 4));
    EXPECT_EQ(second, 2 + std::stoi(c.blocks));
    EXPECT_EQ(dat[(second - 1) * 128 + 1], '2');
  }
}

// An extended packet carries names and subjects past 25 characters whole at
// the start of the text; the blocks they take count in the header and move
// the index entries of the messages after them. Without it nothing changes.
TEST(Scan, LongFieldsInExtendedPackets) {
  const std::string from30 = "Bartholomew Fitzgerald-Smythes";
  const std::string subject40 = "A subject of forty characters, exactly!!";
  for (bool extended : {false, true}) {
    SCOPED_TRACE(extended);
    Board b;
    b.user.option_d = extended ? 4 : 0;
    Msg m1 = msg(1, from30, "John Doe", std::string(100, 'k'));
    m1.subject = subject40;
    Msg m2 = msg(2, "Jane Roe", "John Doe", "Short");
    b.add_conference(1, "One", {m1, m2});
    ASSERT_EQ(b.scan().count, 2);

    const std::string kludges = "From: " + from30 + "\xE3" + "Subject: " + subject40 + "\xE3\xE3";
    const std::string text1 = (extended ? kludges : "") + std::string(100, 'k') + "\xE3";
    const int blocks1 = 1 + static_cast<int>((text1.size() + 127) / 128);
    std::string expected = kPlainBanner;
    expected += header_block('-', "1", "03-07-95", "14:05", "JOHN DOE", "BARTHOLOMEW FITZGERALD-SM",
                             "A subject of forty charac", "0", blocks1, 1, 1);
    expected += text_blocks(text1);
    expected += header_block('-', "2", "03-07-95", "14:05", "JOHN DOE", "JANE ROE", "Hi", "0", 2, 1, 2);
    expected += text_blocks("Short\xE3");
    EXPECT_EQ(read_all(b.work("MESSAGES.DAT")), expected);

    const std::string ndx = read_all(b.work("001.NDX"));
    ASSERT_EQ(ndx.size(), 10u);
    EXPECT_EQ(from_mbf(std::span<const uint8_t, 4>(reinterpret_cast<const uint8_t*>(ndx.data() + 5), 4)), 2 + blocks1);
    const std::string personal = read_all(b.work("PERSONAL.NDX"));
    ASSERT_EQ(personal.size(), 10u);
    EXPECT_EQ(personal.substr(5), ndx.substr(5));
  }
}

}  // namespace
}  // namespace qwk

namespace qwk {
namespace {

// Bases with bytes overwritten at random (fixed seed): whatever the damage,
// the scan ends and MESSAGES.DAT stays a sequence of whole messages.
// More new messages than a 16-bit count holds: the result, the caller's
// total and the block numbers keep counting; only the stored logical number
// is 16 bits by the format.
TEST(Scan, CountsPastSixteenBits) {
  Board b;
  std::vector<Msg> msgs;
  const int kMessages = 65536 + 10;
  for (int i = 1; i <= kMessages; ++i) msgs.push_back(msg(i, "Poster", i % 2 ? "John Doe" : "All"));
  b.add_conference(1, "Big", msgs);
  const ScanResult r = b.scan();
  ASSERT_EQ(r.count, kMessages);
  EXPECT_EQ(r.yours, kMessages / 2);
  const std::string ndx = read_all(b.work("001.NDX"));
  ASSERT_EQ(ndx.size(), 5u * kMessages);
  // Every message takes two blocks after the banner: the last header is at
  // block 2 * kMessages.
  EXPECT_EQ(from_mbf(std::span<const uint8_t, 4>(reinterpret_cast<const uint8_t*>(ndx.data()) + ndx.size() - 5, 4)),
            2 * kMessages);
  EXPECT_EQ(b.table.entries[0].new_pointer, kMessages);
}

TEST(Scan, RandomlyDamagedBasesNeverBreakThePacket) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Board b;
    std::vector<Msg> msgs;
    for (int i = 1; i <= 6; ++i) {
      Msg m = msg(i, "Poster", i % 2 ? "John Doe" : "All",
                  std::string(50 + 90 * i, static_cast<char>('a' + i)) + "\x01 end");
      m.thread = i > 3;
      m.thread_number = i > 3 ? 1 : 0;
      msgs.push_back(m);
    }
    b.add_conference(1, "One", msgs, 1 + round % 3);
    for (const char* ext : {".PTR", ".IDX", ".DAT"}) {
      std::string bytes = read_all(b.base(1, ext));
      if (bytes.empty()) continue;
      for (int hits = static_cast<int>(next() % 12); hits > 0; --hits)
        bytes[next() % bytes.size()] = static_cast<char>(next());
      if (next() % 4 == 0) bytes.resize(next() % bytes.size());
      testing::write_all(b.base(1, ext), bytes);
    }
    const std::string idx = read_all(b.base(1, ".IDX")), dat_file = read_all(b.base(1, ".DAT"));
    std::string ptr = read_all(b.base(1, ".PTR"));
    int n = b.scan().count;
    ASSERT_GE(n, 0);
    std::string dat = read_all(b.work("MESSAGES.DAT"));
    EXPECT_EQ(count_well_formed(dat), n);
    // The only write into the base is a received flag.
    EXPECT_EQ(read_all(b.base(1, ".IDX")), idx);
    EXPECT_EQ(read_all(b.base(1, ".DAT")), dat_file);
    std::string ptr_after = read_all(b.base(1, ".PTR"));
    ASSERT_EQ(ptr_after.size(), ptr.size());
    for (size_t at = 159; at < ptr.size(); at += 256) {
      if (ptr_after[at] == 1) ptr[at] = 1;
    }
    EXPECT_EQ(ptr_after, ptr);
  }
}

// A packet file that cannot be made (a folder of that name is in the way):
// the scan reports its entry and says what failed and why, for the door to
// end the run.
TEST(Scan, PacketFileThatCannotBeMadeIsAFailure) {
  const struct {
    const char* file;
    int entry_number;
    const char* entry;
  } cases[] = {{"MESSAGES.DAT", records::kTextMessagesNotCreated, "TEXT4"},
               {"001.NDX", records::kTextConferenceIndexNotCreated, "TEXT16"},
               {"PERSONAL.NDX", records::kTextPersonalIndexUnopened, "TEXT17"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Board b;
    b.add_conference(1, "One", {msg(1, "A", "John Doe")});
    std::filesystem::create_directories(b.work(c.file));
    const ScanResult r = b.scan();
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.status.entry(), c.entry_number);
    EXPECT_EQ(r.status.error(), EISDIR);
    EXPECT_EQ(r.status.path(), b.work(c.file));
    EXPECT_NE(b.log().find(c.entry), std::string::npos) << b.log();
    EXPECT_EQ(read_all(b.base(1, ".PTR"))[159], 0) << "no message was taken";
  }
}

TEST(ScanSettings, FromTheCallersRecords) {
  records::RunState run;
  run.work_dir = "/work/";
  records::UserSettings user;
  user.option_c = 0x80;  // own messages left out, no index files
  user.max_per_packet = 5;
  user.max_per_conference = 7;
  std::memcpy(user.last_packet_date, "950301", 6);
  records::set_scan_mode(user, 1, 2);
  records::set_scan_mode(user, 255, 3);
  records::UserState state;
  state.network_user = true;

  const ScanSettings s = scan_settings(run, "Jane Roe", false, user, state);
  EXPECT_EQ(s.caller_name, "Jane Roe");
  EXPECT_EQ(s.work_dir, "/work/");
  EXPECT_FALSE(s.local_call);
  EXPECT_TRUE(s.network_user);
  EXPECT_FALSE(s.include_own);
  EXPECT_FALSE(s.with_index);
  EXPECT_EQ(s.max_per_packet, 5);
  EXPECT_EQ(s.max_per_conference, 7);
  EXPECT_EQ(std::string(s.last_packet_date, 6), "950301");
  EXPECT_EQ(s.scan_mode[1], 2);
  EXPECT_EQ(s.scan_mode[2], 0);
  EXPECT_EQ(s.scan_mode[255], 3);
  // The protocol and the extras step are the asking command's to give.
  EXPECT_FALSE(s.has_download_command);
  EXPECT_EQ(s.protocol_name, "None");
  EXPECT_FALSE(s.extras);
}

}  // namespace
}  // namespace qwk
