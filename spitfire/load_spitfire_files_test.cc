// Loading the BBS's files: the conference table, short names, the access
// rule and the caller check.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "records/text_entries.h"
#include "services/report.h"
#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"
#include "spitfire/spitfire_files.h"
#include "spitfire/test_fixtures.h"

namespace spitfire {
namespace {

using testing::BoardDir;
using testing::headers;
using testing::idx_bytes;
using testing::le16;
using testing::le32;
using testing::ltext;
using testing::put;

// One conference to be written to SFMCONF.DAT. The defaults, level 10 and access kind 0, make it
// readable to the fixture's caller of level 50, so a test sets just what it is about.
struct Conf {
  std::string name;
  int level = 10;
  int access = 0;
  int pub = 0;
  int echo = 0;
  int length = -1;  // the stored length byte, when not the name's
};

// Lays out one 128-byte record: level at 0, echo flag at 2, name length at 3, name from 4, access
// kind at 44, public flag at 45. The name is cut to 40 characters so that it cannot run into the
// access kind; the length byte is not cut, which lets a test store one larger than the field.
std::string conf_record(const Conf& c) {
  std::string r(128, '\0');
  put(r, 0, le16(c.level));
  r[2] = static_cast<char>(c.echo);
  r[3] = static_cast<char>(c.length < 0 ? static_cast<int>(c.name.size()) : c.length);
  put(r, 4, c.name.substr(0, 40));
  r[44] = static_cast<char>(c.access);
  r[45] = static_cast<char>(c.pub);
  return r;
}

// Lays out one 315-byte user record, a length byte and up to 30 name characters. The records are
// joined without separators, so record k starts at k * 315.
std::string user_record(const std::string& name, int length = -1) {
  std::string r(315, '\0');
  r[0] = static_cast<char>(length < 0 ? static_cast<int>(name.size()) : length);
  put(r, 1, name.substr(0, 30));
  return r;
}

// Starts each test from a small BBS that loads without error. A test spoils a file or a field of
// the input, calls load(), and then looks at the returned outcome and at the table the board
// holds.
class LoadTest : public ::testing::Test {
 protected:
  // Some tests call this again in mid-test to undo their damage. It rewrites the input and the
  // four BBS files but removes nothing, so a CONFLIST.PEL written by a test would stay.
  void SetUp() override {
    in = LoadInput{};
    in.dirs = {board.path() + "gen/", board.path() + "main/"};
    in.home_dir = board.path();
    in.user_name = "Joe Caller";
    in.security_text = "50";
    // Records count from 0, so this is the second one, Joe Caller, at byte 315.
    in.record_number = 1;
    std::string node(130, '\0');
    put(node, 47, ltext("C:\\BULL\\"));
    // The message directory is a length byte at 105 and up to 24 characters, which ends exactly at
    // the record's 130 bytes; a longer temporary path is cut to fit.
    put(node, 105, ltext(board.path().substr(0, 24)));
    board.write("gen/SFNODE.DAT", node);
    std::string system(40, '\0');
    // The sysop level, 100, is a 16-bit value at offset 15. The caller's 50 stays below it, so
    // sysop rights play no part unless a test raises the caller.
    put(system, 15, le16(100));
    board.write("main/SFSYSTEM.DAT", system);
    board.write("main/SFUSERS.DAT", user_record("Sam Sysop") + user_record("Joe Caller"));
    conferences_ = {
        {"Main Board"},                               // 1 readable
        {"Sysop Lounge", 100},                        // 2 above the caller
        {"FidoNet International Echo", 10, 0, 1, 1},  // 3 readable, public, echo
        {"Fifty Club", 50, 1},                        // 4 exact level, equal
        {"Twenty Club", 20, 1},                       // 5 exact level, below
        {"Low", -5},                                  // 6 negative level
    };
    write_conferences();
  }
  // The tail goes in raw after the whole records, to imitate a file that ends in the middle of
  // one.
  void write_conferences(const std::string& tail = "") {
    std::string all;
    for (const Conf& c : conferences_) all += conf_record(c);
    board.write("gen/SFMCONF.DAT", all + tail);
  }
  // Unreadable conferences show up as an empty name between two bars, so the result also checks
  // that the others kept their positions.
  std::string names() const {
    std::string out;
    const ConferenceTable& t = board.table();
    for (int k = 0; k < t.conference_count; ++k) out += std::string(t.entries[k].name) + "|";
    return out;
  }

  LoadOutcome load() { return load_spitfire_files(board.table(), in); }

  BoardDir board;
  LoadInput in;
  std::vector<Conf> conferences_;
};

// With caller level 50, levels 10 and 10 pass, 100 does not, the exact-level 50 passes and the
// exact-level 20 does not. The level -5 passes only if it is read as signed; as unsigned it would
// be 65531. That leaves 4 of 6 readable.
TEST_F(LoadTest, FillsTheTableWithWhatTheCallerMayRead) {
  ASSERT_EQ(load().result, LoadResult::kLoaded);
  const ConferenceTable& t = board.table();
  EXPECT_TRUE(t.loaded);
  EXPECT_EQ(t.conference_count, 6);
  EXPECT_EQ(t.accessible_count, 4);
  EXPECT_EQ(names(), "Main Board||FidoNet International Echo|Fifty Club||Low|");
  EXPECT_STREQ(t.entries[0].name, "Main Board");
  EXPECT_STREQ(t.entries[1].name, "");
  EXPECT_STREQ(t.entries[2].name, "FidoNet International Echo");
  EXPECT_EQ(t.entries[2].public_flag, 1);
  EXPECT_EQ(t.entries[2].echo_flag, 1);
  EXPECT_STREQ(t.entries[3].name, "Fifty Club");
  EXPECT_STREQ(t.entries[4].name, "");
  EXPECT_STREQ(t.entries[5].name, "Low");
  EXPECT_FALSE(t.short_names_loaded);
  EXPECT_EQ(t.sysop_level, 100);
  EXPECT_EQ(t.caller_level, 50);
  EXPECT_EQ(t.message_base_prefix, board.path().substr(0, 24) + "SFMSG");
  EXPECT_EQ(t.bulletin_dir, "C:\\BULL\\");
  EXPECT_EQ(board.log(), "");
}

// The sysop level is 100 throughout. Kind 0 wants a level at or below the caller's, or sysop
// rights; kind 1 wants the exact level, or sysop rights together with priority. Priority does
// nothing for a caller at 99, and the unknown kind 2 is refused even at a sufficient level.
TEST(AccessRule, ExactLevelAndSysopRights) {
  const struct {
    int level, access, caller;
    bool priority, readable;
  } cases[] = {
      {10, 0, 50, false, true},   {50, 0, 50, false, true},  {51, 0, 50, false, false},
      {500, 0, 100, false, true},  // sysop reads any conference of the ordinary kind
      {50, 1, 50, false, true},   {20, 1, 50, false, false}, {60, 1, 50, false, false},
      {20, 1, 100, false, false}, {20, 1, 100, true, true},  {20, 1, 99, true, false},
      {-5, 0, 0, false, true},    {5, 2, 4, false, false},
  };
  for (const auto& c : cases) {
    ConferenceRecord r;
    r.level = static_cast<int16_t>(c.level);
    r.access_kind = static_cast<uint8_t>(c.access);
    EXPECT_EQ(may_read(r, static_cast<int16_t>(c.caller), 100, c.priority), c.readable)
        << c.level << " " << c.access << " " << c.caller << " " << c.priority;
  }
}

TEST_F(LoadTest, PriorityLetsTheSysopIntoExactLevelConferences) {
  // At 100 the caller reaches the sysop level, which opens the four ordinary conferences. The
  // exact-level ones at 50 and 20 match neither and open through priority, which makes six.
  in.security_text = "100";
  in.priority = true;
  board.write("main/SFUSERS.DAT", user_record("Sam Sysop") + user_record("Joe Caller"));
  ASSERT_EQ(load().result, LoadResult::kLoaded);
  EXPECT_EQ(board.table().accessible_count, 6);
}

TEST_F(LoadTest, ShortNamesFromConflistThenFromTheNames) {
  // One line per record, readable or not; the list ends after record 4.
  board.write("CONFLIST.PEL", "MAIN\r\nSYSOP\r\nFIDO_INTERNATIONAL\r\nFIFTY\r\n");
  // The list has four lines and there are now seven records, so records 5 to 7 fall back on their
  // long names.
  conferences_.push_back({"A Very Long Conference Name"});
  write_conferences();
  ASSERT_EQ(load().result, LoadResult::kLoaded);
  const ConferenceTable& t = board.table();
  EXPECT_TRUE(t.short_names_loaded);
  EXPECT_STREQ(t.entries[0].short_name, "MAIN");
  // The line SYSOP was used up by the unreadable second record. If unreadable records skipped
  // their line, this entry would be named SYSOP.
  EXPECT_STREQ(t.entries[2].short_name, "FIDO_INTERNA");  // cut to 12
  EXPECT_STREQ(t.entries[3].short_name, "FIFTY");
  EXPECT_STREQ(t.entries[5].short_name, "Low");
  // The fallback is cut at 12 characters as well, here just after a space, and that space is kept.
  EXPECT_STREQ(t.entries[6].short_name, "A Very Long ");
  EXPECT_STREQ(display_name(t, t.entries[0]), "MAIN");
}

// A non-empty shared_copy_dir makes the load read the list through a copy in that directory. The
// short name proves the copy was read before it was dropped, and the original has to survive.
TEST_F(LoadTest, MultiNodeReadsConflistFromAWorkCopyAndRemovesIt) {
  in.shared_copy_dir = board.path() + "work/";
  board.write("CONFLIST.PEL", "M1\r\n");
  ASSERT_EQ(load().result, LoadResult::kLoaded);
  EXPECT_STREQ(board.table().entries[0].short_name, "M1");
  EXPECT_FALSE(std::filesystem::exists(board.file("work/CONFLIST.PEL")));
  EXPECT_TRUE(std::filesystem::exists(board.file("CONFLIST.PEL")));
}

TEST_F(LoadTest, RecordLimitsAndDamagedRecords) {
  conferences_.clear();
  // 300 records exceed the table's 255 entries. Reading must stop at the full table, before the
  // remaining records and the partial tail.
  for (int i = 0; i < 300; ++i) conferences_.push_back({"C" + std::to_string(i + 1)});
  write_conferences("partial");
  ASSERT_EQ(load().result, LoadResult::kLoaded);
  EXPECT_EQ(board.table().conference_count, 255);
  EXPECT_EQ(board.table().accessible_count, 255);
  EXPECT_STREQ(board.table().entries[254].name, "C255");

  conferences_ = {{"One"}, {"Two"}};
  // One byte short of a record: the short read ends the loop and adds no conference. The count of
  // 2 also shows that the 255 from the load before were cleared.
  write_conferences(std::string(127, 'x'));  // a partial third record
  ASSERT_EQ(load().result, LoadResult::kLoaded);
  EXPECT_EQ(board.table().conference_count, 2);
}

// The unnamed conference passes the level test but is still closed to the caller. It keeps its
// place, since a conference's number is its position in the table plus one.
TEST_F(LoadTest, EmptyNameIsUnavailableAndNotCounted) {
  conferences_ = {{"One"}, {""}, {"Three"}};
  write_conferences();
  ASSERT_EQ(load().result, LoadResult::kLoaded);
  EXPECT_EQ(board.table().conference_count, 3);
  EXPECT_EQ(board.table().accessible_count, 2);
  EXPECT_STREQ(board.table().entries[1].name, "");
}

// Length bytes of 200 and 255 claim more than the 40, 28 and 24 characters their fields hold.
// Trusting them would pull in neighbouring fields or, for the message directory that ends the node
// record, bytes past the buffer.
TEST_F(LoadTest, LengthBytesBeyondTheirFieldsAreCut) {
  Conf c{std::string(40, 'N')};
  c.length = 200;
  conferences_ = {c};
  write_conferences();
  std::string node(130, '\0');
  put(node, 47, std::string(1, '\xFF') + std::string(28, 'B'));
  put(node, 105, std::string(1, '\xFF') + std::string(24, 'M'));
  board.write("gen/SFNODE.DAT", node);
  // A length of 255 covers the name and the zero bytes behind it, and the caller must still match.
  board.write("main/SFUSERS.DAT", user_record("Sam Sysop") + user_record("Joe Caller", 255));
  ASSERT_EQ(load().result, LoadResult::kLoaded);
  EXPECT_EQ(std::string(board.table().entries[0].name), std::string(40, 'N'));
  EXPECT_EQ(board.table().bulletin_dir, std::string(28, 'B'));
  EXPECT_EQ(board.table().message_base_prefix, std::string(24, 'M') + "SFMSG");
}

// Each record is written behind Sam Sysop's, so it is the one the caller's record number 1
// selects. The last two cases hold no whole record there; the name then stays empty, which has to
// refuse the caller.
TEST_F(LoadTest, CallerCheck) {
  const struct {
    const char* drop;
    std::string record;
    bool passes;
  } cases[] = {
      {"Joe Caller", user_record("Joe Caller"), true},
      {"Joe", user_record("Joe Caller"), false},  // the whole name counts
      // A drop file's name at its 25 characters is not the 29 of another.
      {"Bartholomew Fitzgeraldson", user_record("Bartholomew Fitzgeraldson Zed"), false},
      {"Bartholomew Fitzgeraldson", user_record("Bartholomew Fitzgeraldson"), true},
      {"JOE CALLER", user_record("Joe Caller"), false},
      {"Joe Caller Jr", user_record("Joe Caller"), false},
      {"", user_record("Joe Caller"), false},  // an empty name matches nobody
      {"", user_record(""), false},
      {"Joe Caller", "", false},  // no record for the caller
      {"Joe Caller", user_record("Joe Caller").substr(0, 200), false},
  };
  for (const auto& c : cases) {
    in.user_name = c.drop;
    board.write("main/SFUSERS.DAT", user_record("Sam Sysop") + c.record);
    board.write("CALLERS.TMP", "");
    const LoadOutcome o = load();
    EXPECT_EQ(o.result == LoadResult::kLoaded, c.passes) << "'" << c.drop << "'";
    // A refusal names both names for the caller to see; nothing is logged yet.
    EXPECT_EQ(o.name_mismatch, !c.passes) << "'" << c.drop << "'";
    if (!c.passes) {
      EXPECT_EQ(o.drop_name, c.drop);
    }
    EXPECT_EQ(board.log(), "") << "'" << c.drop << "'";
  }
}

TEST_F(LoadTest, MissingConferenceOrNodeFileEndsTheLoad) {
  std::filesystem::remove(board.file("gen/SFMCONF.DAT"));
  EXPECT_EQ(load().missing_file, board.file("gen/SFMCONF.DAT"));
  SetUp();
  // One byte short of the 130 the load reads. A short node file is reported in the same way as an
  // absent one, which the next step tries.
  board.write("gen/SFNODE.DAT", std::string(129, '\0'));
  EXPECT_EQ(load().missing_file, board.file("gen/SFNODE.DAT"));
  std::filesystem::remove(board.file("gen/SFNODE.DAT"));
  EXPECT_EQ(load().result, LoadResult::kRefused);
  // The flag is cleared at the start of the load and set after the conferences are read, so an
  // early return leaves the table marked as not loaded.
  EXPECT_FALSE(board.table().loaded);
}

TEST_F(LoadTest, DosPathsResolveThroughTheDriveMapping) {
  ::setenv("PELORIN_DRIVE_C", board.path().c_str(), 1);
  // The case differs from the directories on disk on purpose: GEN, Main and MSGS have to find gen,
  // main and msgs under the mapped drive.
  in.dirs = {"C:\\GEN\\", "C:\\Main\\"};
  std::string node(130, '\0');
  put(node, 105, ltext("C:\\MSGS\\"));
  board.write("gen/SFNODE.DAT", node);
  board.write("msgs/SFMSG01.IDX", idx_bytes(4, 4) + idx_bytes(9, 9));
  board.write("msgs/SFMSG01.PTR", headers(2));
  // One 4-byte last-read number per user record: the caller's record 1 selects the second value,
  // 7.
  board.write("msgs/SFMSG01.LMR", le32(0) + le32(7));
  // The result is kept and asserted later, because a failing ASSERT here would leave the test with
  // the drive mapping still set for the tests after it.
  const bool loaded = load().result == LoadResult::kLoaded;
  read_last_read(board.table(), 0);
  ::unsetenv("PELORIN_DRIVE_C");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(board.table().entries[0].last_read, 7);
  EXPECT_EQ(board.table().entries[0].high_number, 9);
}

// The run ends on these (door/ does, and reports them); the load says which
// failed and shows or logs nothing itself.
TEST_F(LoadTest, UnreadableSystemOrUserFileFailsTheLoad) {
  // The 16-byte SFSYSTEM.DAT cuts the two-byte level at offset 15 in half. Record number 0xFFFF is
  // the drop file's -1 and fails before the user file is opened.
  const struct {
    const char* what;
    void (*spoil)(BoardDir&, LoadInput&);
    int entry;
    const char* file;  // in main/, "" for none
    int error;         // 0: the system gave none
  } cases[] = {
      {"short SFSYSTEM.DAT", [](BoardDir& b, LoadInput&) { b.write("main/SFSYSTEM.DAT", std::string(16, '\0')); },
       records::kTextSystemFileUnopened, "", 0},
      {"no SFUSERS.DAT", [](BoardDir& b, LoadInput&) { std::filesystem::remove(b.file("main/SFUSERS.DAT")); },
       records::kTextBbsUsersUnopened, "SFUSERS.DAT", ENOENT},
      {"record past the user file", [](BoardDir&, LoadInput& in) { in.record_number = 0xFFFF; },
       records::kTextNoUserRecord, "", 0},
  };
  for (const auto& c : cases) {
    // Restores the files and the record number, so that a case sees its own damage and not that of
    // the case before.
    SetUp();
    board.write("CALLERS.TMP", "");
    c.spoil(board, in);
    const LoadOutcome o = load();
    EXPECT_EQ(o.result, LoadResult::kFailed) << c.what;
    EXPECT_FALSE(o.status.ok()) << c.what;
    EXPECT_EQ(o.status.entry(), c.entry) << c.what;
    // A path is expected just where the system gave a reason; the other failures carry an empty
    // path and are told apart by their text entry.
    EXPECT_EQ(o.status.path(), *c.file ? main_file(in.dirs, c.file) : "") << c.what;
    if (c.error != 0) {
      EXPECT_EQ(o.status.error(), c.error) << c.what;
    }
    EXPECT_EQ(board.log(), "") << c.what;
  }
}

TEST_F(LoadTest, UnopenableShortNameListIsReturnedAndTheLongNamesStand) {
  // A socket exists but opens for nobody, root included.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = board.file("CONFLIST.PEL");
  // sun_path is a short fixed array, and strcpy also needs room for the terminator, hence strictly
  // less.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path.c_str());
  // Binding creates the file, so the load finds the list present but cannot open it. A file
  // without read permission would not do, since root could open it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  board.write("CALLERS.TMP", "");
  const LoadOutcome o = load();
  ::close(sock);
  // The short names are optional: the load still succeeds and flags the problem in the outcome.
  // The entries keep empty short names rather than copies of the long ones.
  EXPECT_EQ(o.result, LoadResult::kLoaded);
  EXPECT_TRUE(o.short_names_unreadable);
  EXPECT_FALSE(board.table().short_names_loaded);
  EXPECT_STREQ(board.table().entries[0].short_name, "");
  EXPECT_EQ(board.log(), "");
}

TEST_F(LoadTest, SfDoorsLines) {
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    if (i == 22)
      text += "3\r\n";
    else if (i == 27)
      text += "1048576\r\n";
    else if (i == 29)
      text += "123456789012345\r\n";
    else if (i == 30)
      text += "77\r\n";
    else
      text += "line" + std::to_string(i) + "\r\n";
  }
  board.write("gen/SFDOORS.DAT", text);
  SfDoorsValues v;
  ASSERT_TRUE(read_sfdoors(in.dirs, &v));
  EXPECT_EQ(v.conference, "3");
  EXPECT_EQ(v.daily_bytes, "1048576");
  EXPECT_EQ(v.download_k, "1234567890");
  EXPECT_EQ(v.upload_k, "77");
  board.write("gen/SFDOORS.DAT", "only\r\none\r\n");
  ASSERT_TRUE(read_sfdoors(in.dirs, &v));
  EXPECT_EQ(v.conference, "");
  std::filesystem::remove(board.file("gen/SFDOORS.DAT"));
  EXPECT_FALSE(read_sfdoors(in.dirs, &v));
}

}  // namespace
}  // namespace spitfire
