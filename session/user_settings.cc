#include "session/user_settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "session/config.h"
#include "session/report.h"
#include "session/session_state.h"
#include "session/text_table.h"
#include "doorio/doorio.h"
#include "host/bytes.h"
#include "host/file.h"
#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"

namespace session {
namespace {

std::string users_path() { return home_file("USERS.PEL"); }

[[noreturn]] void fail(int entry, const host::File& f) {
  set_last_error(f.error());
  set_failed_path(users_path());
  report_error(text(entry));
  fatal_error(0);
}

bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// Opens USERS.PEL, creating it when missing, and takes the whole-file lock
// under which records are searched and added, so that two nodes never give
// two callers one record number.
void open_locked(host::File& f, const std::string& path, int create_failed_entry) {
  if (!file_exists(path)) {
    if (!f.open(path, host::OpenMode::kCreateNew)) {
      // Another node may have made it a moment ago.
      if (f.error() != EEXIST) fail(create_failed_entry, f);
      if (!f.open(path, host::OpenMode::kReadWrite)) fail(30, f);
    }
  } else if (!f.open(path, host::OpenMode::kReadWrite)) {
    fail(30, f);
  }
  f.lock_exclusive();
}

// The record number of name (from 1), or 0; *complete counts the full
// records read. A partial record at the end is not counted.
int find_record(host::File& f, const char* name, int* complete, UserSettings* found) {
  *complete = 0;
  // A board's file holds thousands of callers: read them 512 at a time.
  constexpr int kBatch = 512;
  std::vector<uint8_t> buf(kBatch * kUserRecordSize);
  if (!f.seek(0)) return 0;
  for (;;) {
    const int64_t got = f.read(buf.data(), static_cast<int64_t>(buf.size()));
    if (got <= 0) return 0;
    const int records = static_cast<int>(got / kUserRecordSize);
    for (int i = 0; i < records; ++i) {
      ++*complete;
      UserSettings u;
      decode_user(&buf[static_cast<size_t>(i) * kUserRecordSize], &u);
      if (same_name(u.caller_name, name)) {
        *found = u;
        return *complete;
      }
    }
    if (got < static_cast<int64_t>(buf.size())) return 0;
  }
}

void write_record(host::File& f, int record, const UserSettings& u) {
  uint8_t buf[kUserRecordSize];
  encode_user(u, buf);
  if (!f.seek(static_cast<int64_t>(record - 1) * kUserRecordSize) || f.write(buf, kUserRecordSize) != kUserRecordSize) {
    fail(30, f);
  }
}

void copy_networks(const UserSettings& u) {
  UserState& s = user_state();
  s.network_user = false;
  for (int n = 1; n <= 20; ++n) {
    s.network_member[n] = network_bit(u, n);
    if (s.network_member[n]) s.network_user = true;
  }
}

// Conference numbers in a FORCED/DEFAULT list: each comma-separated item
// taken as a decimal integer (leading blanks allowed, up to the first
// non-digit).
template <typename F>
void for_each_number(const char* list, F f) {
  const char* p = list;
  while (*p) {
    f(std::atoi(p));
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
}

void select_default_conference(UserSettings& u, int n) {
  if (n < 1 || n > 255) return;
  int byte = (n - 1) / 4;
  u.scan_mode[byte] = static_cast<uint8_t>(u.scan_mode[byte] | (1 << (2 * ((n - 1) % 4))));
  spitfire::ConferenceEntry* e = spitfire::conference(n);
  if (e == nullptr) return;
  const spitfire::ConferenceTable& t = spitfire::conferences();
  // The message range is read from the base when nothing touched it yet.
  if (t.loaded && n <= t.conference_count && e->low_number == 0 && e->high_number == 0) spitfire::read_last_read(n - 1);
  int32_t start = e->high_number - 10;
  e->last_read = start < e->low_number ? e->low_number : start;
}

// The defaults of a caller new to the door, without the NEWUSER screen.
void fill_defaults(UserSettings& u) {
  doorio::door_update_clock();
  const doorio::DoorSession& s = doorio::session();
  u = UserSettings{};
  std::strncpy(u.caller_name, s.user_name, sizeof u.caller_name - 1);
  const char* today = s.today;     // MM/DD/YY
  const char* now = s.now_time;    // HH:MM:SS
  const char date[6] = {today[6], today[7], today[0], today[1], today[3], today[4]};
  const char time[4] = {now[0], now[1], now[3], now[4]};
  std::memcpy(u.last_packet_date, date, 6);
  std::memcpy(u.last_packet_time, time, 4);
  for_each_number(setting(kForced), [&u](int n) { select_default_conference(u, n); });
  for_each_number(setting(kDefault), [&u](int n) { select_default_conference(u, n); });
}

void show_new_user_screen() {
  // An Auto-Pilot event has nobody at the keyboard: waiting for Enter there
  // would hold the event until the keyboard time-out ends it.
  if (run_state().event_mode) return;
  std::string path = home_file("NEWUSER");
  if (!file_exists(path)) return;
  doorio::door_set_color(3);
  doorio::door_show_file(path.c_str());
  doorio::door_press_enter();
  run_state().new_user_screen_shown = true;
}

}  // namespace

UserSettings& user_settings() {
  static UserSettings u;
  return u;
}

UserState& user_state() {
  static UserState s;
  return s;
}

// The record is zeroed first, so the bytes after a short name and the unused progress bytes are
// stored as zero whatever the buffer held.
void encode_user(const UserSettings& u, uint8_t out[kUserRecordSize]) {
  std::memset(out, 0, kUserRecordSize);
  // The search covers 29 bytes. A name without a NUL among them is stored as 29 characters, and
  // byte 29 keeps the zero decode_user expects.
  const void* nul = std::memchr(u.caller_name, '\0', sizeof u.caller_name - 1);
  size_t name_len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - u.caller_name) : sizeof u.caller_name - 1;
  std::memcpy(out, u.caller_name, name_len);
  std::memcpy(out + 30, u.last_packet_date, 6);
  std::memcpy(out + 36, u.last_packet_time, 4);
  std::memcpy(out + 40, u.scan_mode, 64);
  out[104] = static_cast<uint8_t>(u.protocol_key);
  out[105] = static_cast<uint8_t>(u.pack_format);
  out[106] = u.option_a;
  out[107] = u.option_b;
  out[108] = u.option_c;
  host::put_u16(out + 109, u.rep_count);
  host::put_u16(out + 111, u.qwk_count);
  host::put_u16(out + 113, u.max_per_packet);
  out[115] = u.bulletin_scan;
  out[116] = u.bulletin_x;
  out[117] = u.files_scan;
  host::put_u16(out + 118, u.max_per_conference);
  out[120] = u.option_d;
  host::put_u32(out + 121, u.last_rep_crc);
  if (u.rep_in_progress) {
    // The mask keeps a large count from running into the flag at bit 23. 2000 is 0x0007D0, with
    // the flag 0x8007D0, stored low byte first as D0 07 80.
    const uint32_t progress = 0x800000u | (u.rep_replies_in & kMaxRepRepliesIn);
    out[125] = static_cast<uint8_t>(progress);
    out[126] = static_cast<uint8_t>(progress >> 8);
    out[127] = static_cast<uint8_t>(progress >> 16);
  }
}

void decode_user(const uint8_t in[kUserRecordSize], UserSettings* u) {
  std::memcpy(u->caller_name, in, 30);
  // Forces a terminator, as the stored name field may be full.
  u->caller_name[29] = '\0';
  std::memcpy(u->last_packet_date, in + 30, 6);
  std::memcpy(u->last_packet_time, in + 36, 4);
  std::memcpy(u->scan_mode, in + 40, 64);
  u->protocol_key = static_cast<char>(in[104]);
  u->pack_format = static_cast<char>(in[105]);
  u->option_a = in[106];
  u->option_b = in[107];
  u->option_c = in[108];
  u->rep_count = host::get_u16(in + 109);
  u->qwk_count = host::get_u16(in + 111);
  u->max_per_packet = host::get_u16(in + 113);
  u->bulletin_scan = in[115];
  u->bulletin_x = in[116];
  u->files_scan = in[117];
  u->max_per_conference = host::get_u16(in + 118);
  u->option_d = in[120];
  u->last_rep_crc = host::get_u32(in + 121);
  const uint32_t progress = in[125] | (in[126] << 8) | (static_cast<uint32_t>(in[127]) << 16);
  u->rep_in_progress = (progress & 0x800000u) != 0;
  // A count without the flag is dropped, so encoding the record again writes zeros there.
  u->rep_replies_in = u->rep_in_progress ? progress & kMaxRepRepliesIn : 0;
}

int get_scan_mode(const UserSettings& u, int conference) {
  if (conference < 1 || conference > 256) return 0;
  // Four conferences share a byte, lowest pair first: conference 6 is index 5, so byte 1, shifted
  // by 2.
  return (u.scan_mode[(conference - 1) / 4] >> (2 * ((conference - 1) % 4))) & 3;
}

void set_scan_mode(UserSettings& u, int conference, int mode) {
  if (conference < 1 || conference > 256) return;
  int shift = 2 * ((conference - 1) % 4);
  uint8_t& b = u.scan_mode[(conference - 1) / 4];
  // The old pair is cleared before the new one is put in, or mode 1 over mode 2 would give 3.
  b = static_cast<uint8_t>((b & ~(3 << shift)) | ((mode & 3) << shift));
}

namespace {
// Bit numbers start at 1 because bit 0 of each option byte is an include flag. Network 16 is bit 2
// of option_c. Outside 1-20 the result is null and *bit is left alone.
uint8_t* network_byte(UserSettings& u, int network, int* bit) {
  if (network >= 1 && network <= 7) {
    *bit = network;
    return &u.option_a;
  }
  if (network >= 8 && network <= 14) {
    *bit = network - 7;
    return &u.option_b;
  }
  if (network >= 15 && network <= 20) {
    *bit = network - 14;
    return &u.option_c;
  }
  return nullptr;
}
}  // namespace

bool network_bit(const UserSettings& u, int network) {
  int bit = 0;
  // The cast only lets both callers share network_byte; nothing is written through the pointer
  // here.
  const uint8_t* b = network_byte(const_cast<UserSettings&>(u), network, &bit);
  return b != nullptr && ((*b >> bit) & 1);
}

void set_network_bit(UserSettings& u, int network, bool on) {
  int bit = 0;
  uint8_t* b = network_byte(u, network, &bit);
  if (b == nullptr) return;
  *b = static_cast<uint8_t>(on ? (*b | (1 << bit)) : (*b & ~(1 << bit)));
}

int load_user() {
  UserState& s = user_state();
  s.network_user = false;
  for (bool& m : s.network_member) m = false;
  UserSettings& u = user_settings();
  host::File f;
  open_locked(f, users_path(), 29);
  int complete = 0;
  int record = find_record(f, doorio::session().user_name, &complete, &u);
  bool is_new = record == 0;
  if (is_new) {
    // A partial record at the end is overwritten by the new one.
    record = complete + 1;
    fill_defaults(u);
    write_record(f, record, u);
  } else {
    copy_networks(u);
  }
  s.user_record = record;
  f.unlock();
  f.close();
  // Shown after the lock is released: other nodes need not wait for this caller.
  if (is_new) show_new_user_screen();
  return record;
}

void save_user() {
  UserState& s = user_state();
  const UserSettings& u = user_settings();
  std::string path = users_path();
  host::File f;
  if (s.user_record != 0 && file_exists(path)) {
    if (!f.open(path, host::OpenMode::kReadWrite)) fail(30, f);
    write_record(f, s.user_record, u);
    f.close();
    return;
  }
  // The file went away during the run (or no record was placed): store the
  // caller's record as it stands, found by name or added, so the run's
  // changes are kept.
  open_locked(f, path, 31);
  int complete = 0;
  UserSettings stored;
  int record = find_record(f, u.caller_name, &complete, &stored);
  if (record == 0) record = complete + 1;
  write_record(f, record, u);
  s.user_record = record;
  f.unlock();
  f.close();
}

bool UserRecordWriter::open() {
  file_.close();
  const int record = user_state().user_record;
  if (record == 0) return false;
  return file_.open(users_path(), host::OpenMode::kReadWrite);
}

bool UserRecordWriter::store(const UserSettings& u) {
  uint8_t buf[kUserRecordSize];
  encode_user(u, buf);
  const int64_t at = static_cast<int64_t>(user_state().user_record - 1) * kUserRecordSize;
  if (!file_.lock_exclusive()) return false;
  const bool ok = file_.write_at(at, buf, kUserRecordSize) == kUserRecordSize;
  file_.unlock();
  return ok;
}

void new_user_defaults() {
  fill_defaults(user_settings());
  show_new_user_screen();
}

}  // namespace session
