// The door's list of the board's conferences and what this caller may read.
#pragma once
#include <cstdint>
#include <string>

#include "host/status.h"

namespace spitfire {

constexpr int kMaxConferences = 255;
// CONFLIST.PEL as the door reads it: lines of at most kShortNameLine - 1
// characters, of which the first kShortNameChars are a conference's short
// name.
constexpr int kShortNameChars = 12;
constexpr int kShortNameLine = 60;

struct ConferenceEntry {
  char name[41] = {};                         // empty: the caller may not read this conference
  char short_name[kShortNameChars + 1] = {};  // from CONFLIST.PEL
  uint8_t public_flag = 0;
  uint8_t echo_flag = 0;
  int32_t last_read = 0;  // 0 = not yet loaded
  int32_t new_pointer = 0;
  int32_t low_number = 0;
  int32_t high_number = 0;
};

// One run's table: start-up fills it and hands it down; the functions of
// this folder take the table they work on.
struct ConferenceTable {
  ConferenceEntry entries[kMaxConferences];  // entry k is conference k + 1
  uint8_t conference_count = 0;
  uint8_t accessible_count = 0;
  bool short_names_loaded = false;
  uint8_t net_flags[256] = {};      // by conference number 1-255
  std::string message_base_prefix;  // message-base directory + "SFMSG"
  std::string bulletin_dir;
  int16_t sysop_level = 0;
  int16_t caller_level = 0;
  // The caller's SFUSERS.DAT record, whose slot of each .LMR holds the
  // caller's last-read numbers.
  uint16_t caller_record = 0;
  bool loaded = false;
};

// Conference n (1-255) of t; nullptr when out of range.
ConferenceEntry* conference(ConferenceTable& t, int n);
// short_name when t's short names are loaded, else name.
const char* display_name(const ConferenceTable& t, const ConferenceEntry& e);

// Where the BBS keeps its files, as the drop file names the two
// directories: gen_dir holds SFMCONF.DAT, SFNODE.DAT, SFDOORS.DAT and
// SFFAREA.DAT, main_dir SFSYSTEM.DAT and SFUSERS.DAT. Names are appended
// as they are, so both are expected to end in a backslash.
struct BoardDirs {
  std::string gen_dir;
  std::string main_dir;
};

// What loading the BBS's files is given: the drop file's directories and
// caller, and what start-up knows of the door's own run.
struct LoadInput {
  BoardDirs dirs;
  std::string home_dir;         // where CONFLIST.PEL lies, ending in a separator
  std::string shared_copy_dir;  // multi-node: WorkDir, where shared lists are read from a copy; else ""
  bool priority = false;        // PRIORITY begins with "Y": a sysop may read exact-level conferences
  uint16_t record_number = 0;   // the caller's SFUSERS.DAT record; 0xFFFF: the drop file names none
  std::string user_name;        // the caller as the drop file names him
  std::string security_text;    // the caller's level, in decimal
};

// What loading the BBS's files came to.
enum class LoadResult {
  kLoaded,
  kRefused,  // a file is missing or the caller is not the one the BBS has: no menu
  kFailed,   // the caller's or the system's record cannot be read: the run ends
};
// The result and, for a refusal, what refused it, for the caller to be shown.
struct LoadOutcome {
  LoadResult result = LoadResult::kLoaded;
  // Why loading failed (kFailed), for the caller to report and end the run
  // with: SFSYSTEM.DAT not opened, or too short (no file then: the system
  // gave no reason) (kTextSystemFileUnopened), no SFUSERS.DAT record named
  // by the drop file (kTextNoUserRecord, no file), SFUSERS.DAT not opened
  // (kTextBbsUsersUnopened).
  host::Status status;
  // CONFLIST.PEL exists but cannot be opened: the long names stand in.
  bool short_names_unreadable = false;
  std::string missing_file;    // the BBS file missing or too short, as named
  bool name_mismatch = false;  // the drop file's caller is not the SFUSERS.DAT user
  std::string drop_name;       // the two names that differ
  std::string sfusers_name;
};
// Fills t from the BBS's files.
[[nodiscard]] LoadOutcome load_spitfire_files(ConferenceTable& t, const LoadInput& in);

}  // namespace spitfire
