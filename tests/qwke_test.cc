// Extended (QWKE) packets end to end: a board with 30-character names, a
// 40-character subject and a long conference name. The packet of a caller
// without the setting stays what it always was; with it the long fields
// travel in the text and TOREADER.EXT lists the caller's areas. Replies
// bring long fields back as kludge lines, and TODOOR.EXT changes areas by
// the rules of the control messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/testing/child_session.h"
#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

namespace fs = std::filesystem;

// CONTROL.DAT without its sixth line, the time the packet was made: two
// packets built a moment apart may fall in different seconds.
std::string without_packet_time(const std::string& control) {
  size_t start = 0;
  for (int line = 0; line < 5; ++line) start = control.find("\r\n", start) + 2;
  return control.substr(0, start) + control.substr(control.find("\r\n", start));
}
using host::testing::run_program_capture;

constexpr char kCaller[] = "JOHN CALLER";
constexpr char kLongName[] = "Bartholomew Fitzgerald Smythes";
constexpr char kLongSubject[] = "A subject of forty characters, exactly!!";
constexpr char kLongConference[] = "The Long and Winding Conference of Forty";
static_assert(sizeof kLongName == 31 && sizeof kLongSubject == 41 && sizeof kLongConference == 41);
constexpr char kLineEnd = '\xE3';
constexpr int kCallerRecord = 1;  // of SFUSERS.DAT, the caller's slot in the .LMR files

// Conference 1 echoed, 2 public only and FORCED, 3 above the caller's
// level; CONFLIST.PEL gives short names.
void install_board(const DoorHome& home, bool local) {
  MailSetup setup;
  setup.conferences = {
      {kLongConference, 0, 1, 0}, {"Public Notices", 0, 0, 1}, {"Sysop Only", 100}, {"Fourth"}, {"Fifth"}};
  setup.users = {"SYSOP", kCaller};
  setup.extra_config = "FORCED=2\r\n";
  DoorSys d;
  if (local) d.com = "COM0:";
  d.name = kCaller;
  d.record = kCallerRecord;
  install_mail_home(home, setup, d);
  home.write_home("CONFLIST.PEL", "LONGCONF\r\nNotices\r\nSysop\r\nFourth\r\nFifth\r\n");
  const std::string msgs = msgs_dir(home);
  write_message_base(msgs, 1,
                     {
                         {kLongName, "ALL", kLongSubject, "Long fields, and a text that runs on for a while."},
                         {"SYSOP", kLongName, "Short", "Fits."},
                         {"SYSOP", "ALL", "Plain", "No kludge."},
                     });
  write_message_base(msgs, 2, {{"SYSOP", kCaller, "For you", "Hello John."}});
  write_message_base(msgs, 3, {{"SYSOP", "ALL", "Secret", "Sysops only."}});
  write_message_base(msgs, 4, {{"SYSOP", "ALL", "Four one", "4."}, {"SYSOP", "ALL", "Four two", "4."}});
  write_message_base(msgs, 5, {{"SYSOP", "ALL", "Five", "5."}});
}

std::string local_dir(const DoorHome& home) { return home.root() + "LOCAL/"; }

// One Auto-Pilot run: the reply packet waiting in LOCALDIR, if any, is
// posted and a packet is left there.
void run_event(const DoorHome& home) {
  fs::remove_all(work_dir(home));
  auto run =
      run_program_capture(home.door_options({home.door_sys_path(), "EVENT"}).argv, "", home.env(), home.home(), 120000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
}

// Packs the named files of LOCALDIR as the reply packet there.
void pack_rep(const DoorHome& home, const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    write_file(local_dir(home) + name, bytes);
    names.push_back(name);
  }
  ASSERT_TRUE(zip_files(local_dir(home), "MAILBBS.REP", names));
  for (const auto& name : names) fs::remove(local_dir(home) + name);
}

long mbf_value(const std::string& r) {
  const int exponent = static_cast<uint8_t>(r[3]);
  if (exponent == 0) return 0L;
  const long mantissa =
      static_cast<uint8_t>(r[0]) | (static_cast<uint8_t>(r[1]) << 8) | ((static_cast<uint8_t>(r[2]) | 0x80) << 16);
  return exponent >= 152 ? mantissa << (exponent - 152) : mantissa >> (152 - exponent);
}

// An index file as (header block, conference) pairs.
std::vector<std::pair<int, int>> index_entries(const std::string& ndx) {
  std::vector<std::pair<int, int>> out;
  for (size_t at = 0; at + 5 <= ndx.size(); at += 5)
    out.emplace_back(static_cast<int>(mbf_value(ndx.substr(at, 4))), static_cast<uint8_t>(ndx[at + 4]));
  return out;
}

class QwkeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_programs({"zip", "unzip"});
    if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
    install_board(home_, true);
  }

  // The caller's record with scan modes 1, 3 (forced) and 2 for
  // conferences 1, 2 and 4, the extended setting as given, and no
  // conference read yet.
  void reset_caller(bool qwke) {
    std::string r = caller_record(kCaller, {{1, 1}, {2, 3}, {4, 2}});
    r[120] = qwke ? 4 : 0;
    home_.write_home("USERS.PEL", r);
    for (int c = 1; c <= 5; ++c) set_last_read(msgs_dir(home_), c, kCallerRecord, 0);
    fs::remove(local_dir(home_) + "MAILBBS.QWK");
  }

  // The packet of an Auto-Pilot run, unpacked into dir.
  std::string download(bool qwke, const std::string& name) {
    reset_caller(qwke);
    run_event(home_);
    std::string dir = home_.root() + name + "/";
    EXPECT_TRUE(unzip_to(local_dir(home_) + "MAILBBS.QWK", dir));
    return dir;
  }

  DoorHome home_;
};

TEST_F(QwkeTest, DownloadWithoutAndWithExtendedPackets) {
  const std::string off = download(false, "off");
  const std::string on = download(true, "on");

  // Without the setting: the fields cut to 25, no kludge, short names, no
  // TOREADER.EXT; the blocks and index records worked out by hand.
  EXPECT_FALSE(file_exists(off + "TOREADER.EXT"));
  std::string problems;
  const std::vector<PacketMessage> plain = parse_messages_dat(read_file(off + "MESSAGES.DAT"), &problems);
  ASSERT_EQ(problems, "");
  const struct {
    int conference, number;
    const char* to;
    const char* from;
    const char* subject;
    int header_block, blocks;
    std::string text;
    std::string kludges;  // what the extended packet puts before the text
  } expected[] = {
      {1, 1, "ALL", "BARTHOLOMEW FITZGERALD SM", "A subject of forty charac", 2, 2,
       "Long fields, and a text that runs on for a while.\xE3",
       std::string("From: ") + kLongName + kLineEnd + "Subject: " + kLongSubject + kLineEnd + kLineEnd},
      {1, 2, "BARTHOLOMEW FITZGERALD SM", "SYSOP", "Short", 4, 2, "Fits.\xE3",
       std::string("To: ") + kLongName + kLineEnd + kLineEnd},
      {1, 3, "ALL", "SYSOP", "Plain", 6, 2, "No kludge.\xE3", ""},
      {2, 1, kCaller, "SYSOP", "For you", 8, 2, "Hello John.\xE3", ""},
  };
  ASSERT_EQ(plain.size(), std::size(expected));
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plain[i].conference, expected[i].conference);
    EXPECT_EQ(plain[i].number, expected[i].number);
    EXPECT_EQ(plain[i].to, expected[i].to);
    EXPECT_EQ(plain[i].from, expected[i].from);
    EXPECT_EQ(plain[i].subject, expected[i].subject);
    EXPECT_EQ(plain[i].header_block, expected[i].header_block);
    EXPECT_EQ(plain[i].blocks, expected[i].blocks);
    EXPECT_EQ(plain[i].text, expected[i].text);
  }
  // Header blocks 2, 4, 6 and 8 in MBF, then the conference.
  EXPECT_EQ(read_file(off + "001.NDX"), std::string("\0\0\0\x82\x01\0\0\0\x83\x01\0\0\x40\x83\x01", 15));
  EXPECT_EQ(read_file(off + "002.NDX"), std::string("\0\0\0\x84\x02", 5));
  EXPECT_EQ(read_file(off + "PERSONAL.NDX"), std::string("\0\0\0\x84\x02", 5));
  const std::string control_off = read_file(off + "CONTROL.DAT");
  const std::string names_off = "1\r\nLONGCONF\r\n2\r\nNOTICES\r\n4\r\nFourth\r\n5\r\nFifth\r\nWELCOME\r\n";
  EXPECT_NE(control_off.find(names_off), std::string::npos) << control_off;

  // With it: every message as before, the long fields in kludge lines ahead
  // of the text and counted in the blocks; the headers unchanged but for
  // the block count.
  EXPECT_EQ(read_file(on + "TOREADER.EXT"), "AREA 1 aEX\r\nAREA 2 gFLO\r\nAREA 4 pLX\r\n");
  const std::string dat_off = read_file(off + "MESSAGES.DAT");
  const std::string dat_on = read_file(on + "MESSAGES.DAT");
  const std::vector<PacketMessage> extended = parse_messages_dat(dat_on, &problems);
  ASSERT_EQ(problems, "");
  ASSERT_EQ(extended.size(), plain.size());
  EXPECT_EQ(dat_on.substr(0, 128), dat_off.substr(0, 128)) << "the banner";
  std::map<int, std::vector<std::pair<int, int>>> headers;  // per conference
  for (size_t i = 0; i < extended.size(); ++i) {
    SCOPED_TRACE(i);
    const PacketMessage& m = extended[i];
    const std::string text = expected[i].text;
    const std::string with_kludges = expected[i].kludges + text;
    EXPECT_EQ(m.text, with_kludges);
    EXPECT_EQ(m.blocks, 1 + static_cast<int>((with_kludges.size() + 127) / 128));
    std::string header_on = dat_on.substr(static_cast<size_t>(m.header_block - 1) * 128, 128);
    std::string header_off = dat_off.substr(static_cast<size_t>(plain[i].header_block - 1) * 128, 128);
    header_on.replace(116, 6, 6, ' ');
    header_off.replace(116, 6, 6, ' ');
    EXPECT_EQ(header_on, header_off);
    headers[m.conference].emplace_back(m.header_block, m.conference);
  }
  EXPECT_EQ(extended[1].header_block, 5) << "message 1 took a block more";
  // The index records lead to the moved headers.
  EXPECT_EQ(index_entries(read_file(on + "001.NDX")), headers[1]);
  EXPECT_EQ(index_entries(read_file(on + "002.NDX")), headers[2]);
  EXPECT_EQ(index_entries(read_file(on + "PERSONAL.NDX")), headers[2]);
  // CONTROL.DAT names the conferences in full, the public one upper-cased;
  // the rest of the file as before.
  const std::string control_on = read_file(on + "CONTROL.DAT");
  const std::string names_on =
      std::string("1\r\n") + kLongConference + "\r\n2\r\nPUBLIC NOTICES\r\n4\r\nFourth\r\n5\r\nFifth\r\nWELCOME\r\n";
  ASSERT_NE(control_on.find(names_on), std::string::npos) << control_on;
  std::string control_back = control_on;
  control_back.replace(control_on.find(names_on), names_on.size(), names_off);
  EXPECT_EQ(without_packet_time(control_back), without_packet_time(control_off));
}

// A reply whose text begins with long To: and Subject: lines and a forged
// From: in a local conference.
TEST_F(QwkeTest, ReplyKludgesGiveTheFullFieldsAndNeverTheSender) {
  reset_caller(false);
  Reply r;
  r.conference = 1;
  r.to = "BARTHOLOMEW FITZGERALD SMYTH";
  r.from = "THE SYSOP";
  r.subject = "A subject of forty charac";
  r.text = std::string("to: ") + kLongName + "\nSubject:" + kLongSubject + "\nFrom: The Sysop\n\nBody line.\nTo: text";
  pack_rep(home_, {{"MAILBBS.MSG", reply_message_file(kBbsId, {r})}});
  run_event(home_);
  const StoredBase base = read_base(msgs_dir(home_), 1);
  EXPECT_EQ(base.problems, "");
  ASSERT_EQ(base.messages.size(), 4u);
  const StoredMessage& m = base.messages[3];
  EXPECT_EQ(m.to, kLongName);
  EXPECT_EQ(m.to_copy, kLongName);
  EXPECT_EQ(m.to_crc, name_crc(kLongName));
  EXPECT_EQ(m.subject, kLongSubject);
  EXPECT_EQ(m.from, kCaller);
  EXPECT_EQ(m.from_crc, name_crc(kCaller));
  EXPECT_EQ(m.text, stored_reply_text("Body line.\nTo: text"));
}

// The caller's side of a reply packet sent with U, and what it changed.
struct AreaChanges {
  std::string screen;              // from the listing head to the posted count
  std::vector<std::string> log;    // the lines the upload added, less the run's times
  std::string scan_modes;          // of the stored record
  int pointer1 = 0, pointer4 = 0;  // last read of conferences 1 and 4
  int option_d = 0;
};

AreaChanges upload_changes(const std::map<std::string, std::string>& files) {
  AreaChanges got;
  DoorHome home;
  install_board(home, false);
  home.write_home("USERS.PEL", caller_record(kCaller, {{1, 1}, {2, 3}}));
  const std::string caller = home.root() + "caller/";
  fs::create_directories(caller);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    write_file(caller + name, bytes);
    names.push_back(name);
  }
  EXPECT_TRUE(zip_files(caller, "MAILBBS.REP", names));
  auto s = start_door(home);
  EXPECT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
  const size_t log_before = log_lines(door_log(home)).size();
  EXPECT_TRUE(s->send("U\r"));
  EXPECT_TRUE(
      s->read_until("**\x18"
                    "B01",
                    kWaitMs))
      << s->output();
  EXPECT_EQ(run_on_line(s->line_fd(), caller, "timeout 60 sz -b -q MAILBBS.REP"), 0);
  EXPECT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
  quit_door(*s);
  const std::string out = strip_ansi(s->output());
  const size_t from = out.find(" Conf   Message To");
  const size_t to = out.find(" Replies Posted.\r\n", from);
  if (from != std::string::npos && to != std::string::npos) got.screen = out.substr(from, to - from);
  const std::vector<std::string> log = log_lines(door_log(home));
  for (size_t i = log_before; i < log.size(); ++i)
    if (log[i].rfind("-----", 0) != 0) got.log.push_back(log[i]);  // not the times of the run

  const std::string record = home.user_records().at(0);
  got.scan_modes = record.substr(40, 64);
  got.option_d = static_cast<uint8_t>(record[120]);
  got.pointer1 = read_last_read(msgs_dir(home), 1, kCallerRecord);
  got.pointer4 = read_last_read(msgs_dir(home), 4, kCallerRecord);
  return got;
}

// The same requests made in TODOOR.EXT (beside a message file of block 0
// alone) and as control messages: dropping the FORCED conference is
// refused, adding one the caller may not read does nothing, a drop, an add
// and a reset to the newest message.
TEST(QwkeAreaChanges, ToDoorExtDoesWhatControlMessagesDo) {
  const std::string missing = missing_programs({"rz", "sz", "zip", "timeout"});
  if (!missing.empty()) GTEST_SKIP() << "needs " << missing;
  std::vector<Reply> control;
  for (const auto& [conference, subject] :
       std::vector<std::pair<int, const char*>>{{2, "DROP"}, {3, "ADD"}, {1, "DROP"}, {4, "ADD"}, {4, "RESET"}}) {
    Reply r;
    r.conference = conference;
    r.to = "PELORIN";
    r.subject = subject;
    r.text = "";
    control.push_back(r);
  }
  const AreaChanges by_messages = upload_changes({{"MAILBBS.MSG", reply_message_file(kBbsId, control)}});
  const AreaChanges by_file = upload_changes({{"MAILBBS.MSG", reply_message_file(kBbsId, {})},
                                              {"TODOOR.EXT",
                                               "AREA 2 D\r\nAREA 3 a\r\nAREA 1 D\r\nAREA 4 a\r\n"
                                               "RESET 4 0\r\n"}});
  EXPECT_NE(by_messages.screen.find("Denied attempt to drop FORCED Conference # 2\r\n"
                                    "    -   Dropped Conference # 1\r\n"
                                    "    -   Added Conference # 4\r\n"
                                    "    -   Conference #4 Pointer set to 2\r\n"),
            std::string::npos)
      << by_messages.screen;
  EXPECT_EQ(by_file.screen, by_messages.screen);
  EXPECT_EQ(by_file.log, by_messages.log);
  EXPECT_EQ(by_file.scan_modes, by_messages.scan_modes);
  EXPECT_EQ(static_cast<uint8_t>(by_file.scan_modes[0]), 3 << 2 | 1 << 6) << "2 kept, 1 dropped, 4 added";
  EXPECT_EQ(by_file.pointer1, by_messages.pointer1);
  EXPECT_EQ(by_file.pointer4, 2);
  EXPECT_EQ(by_messages.pointer4, 2);
  EXPECT_EQ(by_messages.option_d, 0);
  EXPECT_EQ(by_file.option_d, 4) << "a reader that sends TODOOR.EXT speaks QWKE";
}

// A reply packet holding TODOOR.EXT and nothing else: its requests are
// carried out, lines that cannot be read are logged, the rest goes on.
TEST_F(QwkeTest, ReplyPacketOfTodoorExtAlone) {
  reset_caller(false);
  pack_rep(home_, {{"TODOOR.EXT",
                    "AREA 5 g\r\nAREA 300 a\r\nRESET 1\r\nRESET 4 1\r\nAREA x p\r\n"
                    "FILE SOMETHING.ZIP\r\nAREA 1 D\r\n"}});
  run_event(home_);
  const std::string record = home_.user_records().at(0);
  EXPECT_EQ(record[120], 4) << "extended packets switched on";
  EXPECT_EQ(static_cast<uint8_t>(record[40]), 3 << 2 | 2 << 6) << "1 dropped, 2 and 4 kept";
  EXPECT_EQ(static_cast<uint8_t>(record[41]), 3) << "5 added with mode 3";
  const std::vector<std::string> log = log_lines(door_log(home_));
  const auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
  EXPECT_TRUE(has("* TODOOR.EXT line 2 ignored")) << read_file(door_log(home_));
  EXPECT_TRUE(has("* TODOOR.EXT line 5 ignored"));
  EXPECT_FALSE(has("* TODOOR.EXT line 6 ignored")) << "other requests are not errors";
  // The packet counts as taken: its checksum is the one a copy is refused by.
  EXPECT_NE(parse_user(record).last_rep_crc, 0u);
  // The new packet is an extended one, and holds conference 5 now.
  const std::string dir = home_.root() + "after/";
  ASSERT_TRUE(unzip_to(local_dir(home_) + "MAILBBS.QWK", dir));
  EXPECT_EQ(read_file(dir + "TOREADER.EXT"), "AREA 2 gFLO\r\nAREA 4 pLX\r\nAREA 5 gLX\r\n");
}

}  // namespace
}  // namespace tests::mail
