#include "door/user_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/fatal_exit.h"
#include "doorio/doorio.h"
#include "host/ascii_case.h"
#include "host/file.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "services/run_dirs.h"
#include "services/text_table.h"
#include "services/user_record.h"
#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"

namespace door {
namespace {

using records::kDefault;
using records::kForced;
using records::kUserRecordSize;
using records::UserSettings;
using records::UserState;
using services::file_exists;
using services::home_file;
using services::report_error;
using services::text;
using services::users_path;

// path: USERS.PEL, as opened.
[[noreturn]] void fail(int entry, const host::File& f, const std::string& path) {
  report_error(text(entry));
  fatal_error(host::Status::failed(f.error(), path, entry), 0);
}

// Opens USERS.PEL, creating it when missing, and takes the whole-file lock
// under which records are searched and added, so that two nodes never give
// two callers one record number.
void open_locked(host::File& f, const std::string& path, int create_failed_entry) {
  if (!file_exists(path)) {
    if (!f.open(path, host::OpenMode::kCreateNew)) {
      // Another node may have made it a moment ago.
      if (f.error() != EEXIST) fail(create_failed_entry, f, path);
      if (!f.open(path, host::OpenMode::kReadWrite)) fail(records::kTextUsersPelUnopened, f, path);
    }
  } else if (!f.open(path, host::OpenMode::kReadWrite)) {
    fail(records::kTextUsersPelUnopened, f, path);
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
      if (host::equal_ignoring_case(u.caller_name, name)) {
        *found = u;
        return *complete;
      }
    }
    if (got < static_cast<int64_t>(buf.size())) return 0;
  }
}

void write_record(host::File& f, const std::string& path, int record, const UserSettings& u) {
  uint8_t buf[kUserRecordSize];
  encode_user(u, buf);
  if (!f.seek(static_cast<int64_t>(record - 1) * kUserRecordSize) || f.write(buf, kUserRecordSize) != kUserRecordSize) {
    fail(records::kTextUsersPelUnopened, f, path);
  }
}

void copy_networks(const UserSettings& u, UserState& s) {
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

void select_default_conference(UserSettings& u, spitfire::ConferenceTable& t, int n) {
  if (n < 1 || n > 255) return;
  int byte = (n - 1) / 4;
  u.scan_mode[byte] = static_cast<uint8_t>(u.scan_mode[byte] | (1 << (2 * ((n - 1) % 4))));
  spitfire::ConferenceEntry* e = spitfire::conference(t, n);
  if (e == nullptr) return;
  // The message range is read from the base when nothing touched it yet.
  if (t.loaded && n <= t.conference_count && e->low_number == 0 && e->high_number == 0)
    services::report_lines(spitfire::slot_failure_lines(spitfire::read_last_read(t, n - 1)));
  // At most the ten newest; in a smaller base all of them, the first one
  // included (a pointer marks its message as read). An empty base stays at 0.
  const int32_t start = std::max(e->high_number - 10, e->low_number - 1);
  e->last_read = std::max(start, int32_t{0});
}

// The defaults of a caller new to the door, without the NEWUSER screen;
// the session's clock is brought up to date for the record's stamp.
void fill_defaults(const records::DoorConfig& config, UserSettings& u, spitfire::ConferenceTable& t,
                   const doorio::DoorSession& s) {
  doorio::door_update_clock();
  u = UserSettings{};
  std::strncpy(u.caller_name, s.user_name, sizeof u.caller_name - 1);
  records::stamp_last_packet(u, s.today, s.now_time);
  for_each_number(records::setting(config, kForced), [&u, &t](int n) { select_default_conference(u, t, n); });
  for_each_number(records::setting(config, kDefault), [&u, &t](int n) { select_default_conference(u, t, n); });
}

void show_new_user_screen(records::RunState& run) {
  // An Auto-Pilot event has nobody at the keyboard: waiting for Enter there
  // would hold the event until the keyboard time-out ends it.
  if (run.event_mode) return;
  std::string path = home_file(run, "NEWUSER");
  if (!file_exists(path)) return;
  doorio::door_set_color(3);
  doorio::door_show_file(path.c_str());
  doorio::door_press_enter();
  run.new_user_screen_shown = true;
}

}  // namespace

int load_user(const doorio::DoorSession& session, const records::DoorConfig& config, records::RunState& run,
              UserSettings& u, UserState& s, spitfire::ConferenceTable& conferences) {
  s.network_user = false;
  for (bool& m : s.network_member) m = false;
  const std::string path = users_path(run.home_dir);
  host::File f;
  open_locked(f, path, records::kTextUsersPelNotCreated);
  int complete = 0;
  int record = find_record(f, session.user_name, &complete, &u);
  bool is_new = record == 0;
  if (is_new) {
    // A partial record at the end is overwritten by the new one.
    record = complete + 1;
    fill_defaults(config, u, conferences, session);
    write_record(f, path, record, u);
  } else {
    copy_networks(u, s);
  }
  s.user_record = record;
  f.unlock();
  f.close();
  // Shown after the lock is released: other nodes need not wait for this caller.
  if (is_new) show_new_user_screen(run);
  return record;
}

void save_user(const records::RunState& run, const UserSettings& u, UserState& s) {
  const std::string path = users_path(run.home_dir);
  host::File f;
  if (s.user_record != 0 && file_exists(path)) {
    if (!f.open(path, host::OpenMode::kReadWrite)) fail(records::kTextUsersPelUnopened, f, path);
    write_record(f, path, s.user_record, u);
    f.close();
    return;
  }
  // The file went away during the run (or no record was placed): store the
  // caller's record as it stands, found by name or added, so the run's
  // changes are kept.
  open_locked(f, path, records::kTextUsersPelNotSaved);
  int complete = 0;
  UserSettings stored;
  int record = find_record(f, u.caller_name, &complete, &stored);
  if (record == 0) record = complete + 1;
  write_record(f, path, record, u);
  s.user_record = record;
  f.unlock();
  f.close();
}

}  // namespace door
