// Reading the BBS's files into the ConferenceTable and checking the caller.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "host/file.h"
#include "host/fs.h"
#include "host/status.h"
#include "records/text_entries.h"
#include "records/text_line.h"
#include "services/report.h"
#include "spitfire/bytes.h"
#include "spitfire/conference_table.h"
#include "spitfire/spitfire_files.h"

namespace spitfire {

namespace {

LoadOutcome outcome(LoadResult result) {
  LoadOutcome o;
  o.result = result;
  return o;
}

LoadOutcome failed(host::Status status) {
  LoadOutcome o = outcome(LoadResult::kFailed);
  o.status = std::move(status);
  return o;
}

void copy_text(char* dst, size_t width, std::string_view src) {
  const size_t n = src.size() < width ? src.size() : width;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

int16_t decimal16(const char* text) { return static_cast<int16_t>(std::strtol(text, nullptr, 10)); }

// Steps 5-7: the conferences and their short names. False when CONFLIST.PEL
// exists but cannot be opened.
bool read_conferences(ConferenceTable& t, const LoadInput& in, host::File& conf) {
  const std::string list = in.home_dir + "CONFLIST.PEL";
  std::string list_used;
  host::File names;
  bool names_readable = true;
  t.short_names_loaded = false;
  if (host::file_exists(list)) {
    t.short_names_loaded = true;
    list_used = shared_list_path(list, in.shared_copy_dir);
    if (!names.open(list_used, host::OpenMode::kRead)) {
      names_readable = false;
      t.short_names_loaded = false;
    }
  }
  bool list_ended = !t.short_names_loaded;
  const bool priority = in.priority;

  uint8_t rec[kConferenceRecordSize];
  while (t.conference_count < kMaxConferences && conf.read(rec, sizeof rec) == sizeof rec) {
    char line[kShortNameLine] = {};
    if (t.short_names_loaded && !list_ended && !records::read_text_line(line, sizeof line, names)) {
      list_ended = true;
    }
    const ConferenceRecord c = decode_conference(rec);
    ConferenceEntry& e = t.entries[t.conference_count];
    e = ConferenceEntry{};
    // An unnamed conference counts as one the caller may not read: nothing
    // could name it to the caller or in a packet.
    if (!c.name.empty() && may_read(c, t.caller_level, t.sysop_level, priority)) {
      copy_text(e.name, 40, c.name);
      if (t.short_names_loaded) {
        if (!list_ended) {
          copy_text(e.short_name, kShortNameChars, line);
        } else {
          copy_text(e.short_name, kShortNameChars, c.name);
        }
      }
      e.public_flag = c.public_flag;
      e.echo_flag = c.echo_flag;
      ++t.accessible_count;
    }
    ++t.conference_count;
  }
  names.close();
  if (!list_used.empty()) drop_shared_list_copy(list, list_used);
  return names_readable;
}

// Step 8: the drop file's caller must be the SFUSERS.DAT user it names.
LoadOutcome check_caller(const LoadInput& in) {
  if (in.record_number == 0xFFFF) {  // -1 in the drop file
    return failed(host::Status::from_errno({}, records::kTextNoUserRecord));
  }
  host::File users;
  const std::string users_name = main_file(in.dirs, "SFUSERS.DAT");
  if (!users.open(users_name, host::OpenMode::kRead)) {
    return failed(host::Status::from_error(users.error(), users_name, records::kTextBbsUsersUnopened));
  }
  uint8_t rec[kUserRecordSize] = {};
  std::string sfusers_name;
  // A file without the caller's record holds no name that could match.
  if (users.seek(static_cast<int64_t>(in.record_number) * kUserRecordSize) &&
      users.read(rec, sizeof rec) == sizeof rec) {
    sfusers_name = decode_user_name(rec);
  }
  users.close();
  const std::string& drop_name = in.user_name;
  if (caller_name_matches(drop_name, sfusers_name)) return outcome(LoadResult::kLoaded);
  LoadOutcome refused = outcome(LoadResult::kRefused);
  refused.name_mismatch = true;
  refused.drop_name = drop_name;
  refused.sfusers_name = sfusers_name;
  return refused;
}

LoadOutcome missing(const std::string& name) {
  LoadOutcome o = outcome(LoadResult::kRefused);
  o.missing_file = name;
  return o;
}

}  // namespace

LoadOutcome load_spitfire_files(ConferenceTable& t, const LoadInput& in) {
  t.loaded = false;
  t.conference_count = 0;
  t.accessible_count = 0;
  t.short_names_loaded = false;
  for (ConferenceEntry& e : t.entries) e = ConferenceEntry{};

  const std::string conf_name = gen_file(in.dirs, "SFMCONF.DAT");
  if (!host::file_exists(conf_name)) {
    return missing(conf_name);
  }

  const std::string node_name = gen_file(in.dirs, "SFNODE.DAT");
  {
    host::File node;
    uint8_t rec[kNodeRecordRead];
    if (!host::file_exists(node_name) || !node.open(node_name, host::OpenMode::kRead) ||
        node.read(rec, sizeof rec) != sizeof rec) {
      return missing(node_name);
    }
    const NodeRecord r = decode_node(rec);
    t.bulletin_dir = r.bulletin_dir;
    t.message_base_prefix = r.message_dir + "SFMSG";
  }

  {
    host::File system;
    uint8_t rec[kSysopLevelOffset + 2];
    // A record too short to hold the level is as unusable as a missing one:
    // a level of 0 would give every caller sysop rights.
    const std::string system_name = main_file(in.dirs, "SFSYSTEM.DAT");
    if (!system.open(system_name, host::OpenMode::kRead))
      return failed(host::Status::from_error(system.error(), system_name, records::kTextSystemFileUnopened));
    // A short file has no system reason to go with its name.
    if (system.read(rec, sizeof rec) != sizeof rec)
      return failed(host::Status::from_errno({}, records::kTextSystemFileUnopened));
    t.sysop_level = get_i16(rec + kSysopLevelOffset);
  }

  host::File conf;
  if (!conf.open(conf_name, host::OpenMode::kRead)) {
    return missing(conf_name);
  }
  t.caller_level = decimal16(in.security_text.c_str());
  t.caller_record = in.record_number;
  const bool names_readable = read_conferences(t, in, conf);
  conf.close();
  t.loaded = true;

  LoadOutcome checked = check_caller(in);
  checked.short_names_unreadable = !names_readable;
  return checked;
}

}  // namespace spitfire
