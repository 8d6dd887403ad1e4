// Mail runs end to end: a door home with a board, real message bases and a
// caller set up for packets; reply packets and message-base records built and
// read byte by byte in the test, so nothing here shares code with the door.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/message_base.h"
#include "tests/support/reply_packet.h"

namespace tests::mail {

constexpr char kBbsId[] = "MAILBBS";

struct ConferenceSpec {
  std::string name;
  int16_t level = 0;
  uint8_t echo = 0;
  uint8_t public_flag = 0;
};

struct MailSetup {
  std::vector<ConferenceSpec> conferences = {{"General"}, {"Chatter"}};
  std::vector<std::string> users = {"SYSOP", "JOHN CALLER"};  // SFUSERS.DAT records 0, 1, ...
  std::string extra_config;                                   // more PELORIN.CNF lines (CR LF ended)
  std::string work_dir = "C:\\WORK\\";                        // WORKDIR (drive C is the home's root)
  std::string local_dir = "C:\\LOCAL\\";                      // LOCALDIR
  std::string log = "C:\\DOOR.LOG";                           // LOG
};

// The PELORIN.CNF text for a setup: the board's names, BBSID, pelzip as
// packer and unpacker, the directories and the log.
std::string mail_config(const MailSetup& setup);

// The paths behind the DOS names above.
inline std::string work_dir(const DoorHome& h) { return h.root() + "WORK/"; }
inline std::string msgs_dir(const DoorHome& h) { return h.root() + "bbs/MSGS/"; }
inline std::string door_log(const DoorHome& h) { return h.root() + "DOOR.LOG"; }

// The files in the work directory, less the lock a live run holds there.
std::vector<std::string> work_files(const DoorHome& h);

// Text table (numbered, with readable wait/rescan entries), menus, the
// protocol list and PELORIN.ID from the data folder, PELORIN.CNF, the board
// files (no message bases) and DOOR.SYS.
void install_mail_home(const DoorHome& home, const MailSetup& setup = {}, const DoorSys& door = {});

// A USERS.PEL record for name with a protocol key and scan modes (conference
// number, mode 0-3); no message limits.
std::string caller_record(const std::string& name, const std::vector<std::pair<int, int>>& scan_modes,
                          char protocol = 'Z');
// Fields of a stored USERS.PEL record.
struct StoredUser {
  std::string name;
  std::string last_packet_date;  // YYMMDD
  int rep_count = 0;
  int qwk_count = 0;
  uint32_t last_rep_crc = 0;
};
StoredUser parse_user(const std::string& record);

// Sets the caller's last-read number in a base's .LMR.
void set_last_read(const std::string& dir, int conference, int record_number, int32_t value);

// --- Message bases, read back record by record ----------------------------

struct StoredMessage {
  // .IDX
  uint32_t from_crc = 0, to_crc = 0;
  int32_t idx_number = 0, idx_thread = 0;
  // .PTR
  int date_time_length = 0;
  std::string date, time;  // 8 characters each
  std::string from, to, to_copy, subject, poster_mark;
  int echo = 0, reserved153 = 0, reserved154 = 0, thread_flag = 0, thread_start = 0, priv = 0, deleted = 0,
      received = 0;
  int first_block = 0, blocks = 0, conference = 0;
  int32_t number = 0, thread = 0;
  std::string text;  // as stored: line ends 01 and a blank
};

struct StoredBase {
  std::vector<StoredMessage> messages;
  std::string problems;  // empty when .IDX, .PTR and .DAT agree
};
// Reads a whole base. Problems: record counts that differ, partial records,
// numbers that differ between .IDX and .PTR, text blocks past the .DAT end or
// overlapping another message's, bad block counts.
StoredBase read_base(const std::string& dir, int conference);

// CRC-32 as the base stores name checksums: reflected, start FFFFFFFF, no
// final inversion (bit by bit here).
uint32_t name_crc(const std::string& bytes);

// --- Reply packets -----------------------------------------------------------

// Reply and reply_message_file (the caller's BBSID.MSG) come from
// tests/support/reply_packet.h.

// The text a base stores for a reply's text: 01 and a blank per line end,
// trailing blanks cut.
std::string stored_reply_text(const std::string& text);
// Packs files (plain names in dir) into dir + packet with Info-ZIP's zip;
// false when zip failed.
bool zip_files(const std::string& dir, const std::string& packet, const std::vector<std::string>& names);

// --- Packets -------------------------------------------------------------------

// Member names of a ZIP archive (unzip -Z1), sorted.
std::vector<std::string> zip_members(const std::string& archive);
// Extracts an archive with Info-ZIP's unzip into dir; false on failure.
bool unzip_to(const std::string& archive, const std::string& dir);

struct PacketMessage {
  char status = 0;
  int number = 0;
  std::string date, time, to, from, subject;  // trailing blanks cut
  int reference = 0;
  int blocks = 0;  // header included
  int conference = 0;
  int logical = 0;
  int header_block = 0;  // MESSAGES.DAT block of the header, the banner being 1
  std::string text;      // E3 line ends, padding blanks cut
};
// Parses MESSAGES.DAT; problems holds whatever does not fit the layout.
std::vector<PacketMessage> parse_messages_dat(const std::string& bytes, std::string* problems);

// --- The caller's transfer program --------------------------------------------

// run_on_line (the caller's sz or rz on the line) comes from
// tests/support/door_session.h.

// Programs the tests need; empty when one is missing.
std::string missing_programs(const std::vector<std::string>& names);

}  // namespace tests::mail
