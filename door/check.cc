// pelorin --check: what start-up reads, each looked at and judged.
#include "door/check.h"

#include <cctype>
#include <cstring>
#include <map>
#include <optional>

#include "door/call_state.h"
#include "door/command_line.h"
#include "door/fatal_exit.h"
#include "door/startup.h"
#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "host/file.h"
#include "host/fs.h"
#include "host/line.h"
#include "host/path.h"
#include "host/probe.h"
#include "host/process.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/text_format.h"
#include "records/text_line.h"
#include "services/config_file.h"
#include "services/report.h"
#include "services/run_dirs.h"
#include "services/run_program.h"
#include "services/text_table.h"
#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"
#include "spitfire/spitfire_files.h"
#include "transfer/protocol_list.h"

namespace door {
namespace {

using Findings = std::vector<Finding>;

// The text-table entries the door uses as formats, with their number of
// integer conversions.
constexpr struct {
  // The index services::text takes, counted from 0, as the findings print it.
  int entry;
  // An exact count: records::format_takes_numbers gets it in check_text_table, and an entry it
  // turns down is reported there as shown unformatted.
  int numbers;
} kFormatEntries[] = {{records::kTextMemoryAskedAndFree, 2},
                      {records::kTextMinutesUsed, 1},
                      {records::kTextPacketWaiting, 1},
                      {records::kTextTooLittleTime, 1}};
// A line of exactly 78 characters still fits, since count_lines reports a line when its size is
// greater than the limit; 79 is the first length that does not pass.
constexpr size_t kTextEntryChars = 78;  // a longer line becomes two entries

// Works byte by byte. The cast to unsigned char is required because toupper is undefined for the
// negative values that bytes above 0x7F have where char is signed.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Where a path lies on this machine, absolute; empty when it does not
// resolve (a drive without a mapping).
std::string on_disk(const std::string& home, const std::string& door_path) {
  // An unresolved path comes back as an empty string, and callers test disk_path.empty() before
  // they touch the disk.
  std::optional<std::string> p = host::resolve_path(door_path);
  if (!p) return {};
  // A relative result is taken from the door's directory by plain concatenation, so home must end
  // in a slash: "/door/" and "PELTEXT.DAT" give "/door/PELTEXT.DAT".
  if (p->empty() || (*p)[0] != '/') return home + *p;
  return *p;
}

// The drive a DOS path lies on, as path resolution reads it: "X:" or a
// leading backslash (drive C); 0 for a native path.
char dos_drive(const std::string& path) {
  // The letter is returned in upper case, so "d:\bbs" and "D:\LOG" count as the same drive in
  // check_drives and lead to the same variable, PELORIN_DRIVE_D.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  if (!path.empty() && path[0] == '\\') return 'C';
  return 0;
}

// Words the reason for a path that on_disk could not place. For "d:\work" it gives "drive D: is
// not mapped (set PELORIN_DRIVE_D)", which names the variable the sysop has to set.
std::string unresolved_reason(const std::string& door_path) {
  const char drive = dos_drive(door_path);
  return std::string("drive ") + drive + ": is not mapped (set PELORIN_DRIVE_" + drive + ")";
}

// Builds a finding from the path as the door knows it and derives the disk path itself, so that
// both sides of the "door -> disk" output of format_finding belong to the same file.
Finding make(const std::string& home, Verdict v, std::string subject, const std::string& door_path,
             std::string detail) {
  Finding f;
  f.verdict = v;
  f.subject = std::move(subject);
  f.door_path = door_path;
  // Findings about no particular file pass an empty door_path. It leaves both paths empty, and
  // format_finding then prints the subject and the detail without a path between them.
  f.disk_path = door_path.empty() ? std::string() : on_disk(home, door_path);
  f.detail = std::move(detail);
  return f;
}

// A file the door opens for reading: readable, or why not.
Finding readable_file(const std::string& home, const std::string& subject, const std::string& door_path,
                      const std::string& consequence) {
  // The finding starts out as ok and is downgraded by the first test that fails. The consequence,
  // what the door itself would do about it, is added to failures alone.
  Finding f = make(home, Verdict::kOk, subject, door_path, "readable");
  // Without a place on disk there is nothing to open, and the useful answer is the missing drive
  // mapping instead of an open error.
  if (f.disk_path.empty()) {
    f.verdict = Verdict::kProblem;
    f.detail = unresolved_reason(door_path) + "; " + consequence;
    return f;
  }
  // Opening is the test, because a file may exist and still give this user no read access; error()
  // then supplies the system's reason.
  host::File file;
  if (!file.open(door_path, host::OpenMode::kRead)) {
    f.verdict = Verdict::kProblem;
    f.detail = "cannot be read (" + host::error_text(file.error()) + "); " + consequence;
  }
  return f;
}

// Lines of a known keyword that the door would not take whole.
void check_config_values(const std::string& home, const std::string& path, Findings* out) {
  // Runs after check_config has read the file successfully. It adds one finding for each setting
  // that records::cut_settings returns, and nothing when every value fits.
  std::string data;
  // A failed read adds no finding here; readability has been judged by check_config before this
  // call.
  if (!host::read_file(on_disk(home, path), &data)) return;
  for (const records::CutSetting& c : records::cut_settings(data)) {
    const std::string where = "PELORIN.CNF line " + std::to_string(c.line) + " (" + c.keyword + ")";
    // Two different cuts share the finding: the whole line is longer than the door reads at a
    // time, or the line fits but its value is longer than the room kept for it. The second form
    // quotes what is left of the value.
    out->push_back(make(home, Verdict::kProblem, where, path,
                        c.long_line
                            ? std::to_string(c.line_length) +
                                  " characters: the door reads 79 at a time and takes the rest as a line "
                                  "of its own"
                            : "the value has " + std::to_string(c.value_length) + " characters, the door keeps " +
                                  std::to_string(c.room) + ": \"" + c.kept + "\""));
  }
}

// Leaves config filled on both paths, from the file or from the defaults, because the checks of
// drives, directories, log, programs and screens all read their settings from it afterwards.
void check_config(const std::string& home, const CheckRequest& request, const doorio::DoorSession& drop,
                  records::DoorConfig& config, Findings* out) {
  Finding f = readable_file(home, "configuration", request.config_path, "the door stops at start (entry 28)");
  out->push_back(f);
  if (f.verdict == Verdict::kOk) {
    // Readable a moment ago: a file gone since ends the check as it would the run.
    const host::Status read = services::read_config(request.config_path, drop, config);
    // Done whichever way the read went, and before a failed status is handed to fatal_error.
    use_configured_log(config);
    if (!read.ok()) fatal_error(read, 0);
    check_config_values(home, request.config_path, out);
  } else {
    // After an unreadable file the check goes on with the defaults, so one problem does not hide
    // the others. loaded is set by hand because read_config is not called on this path.
    records::config_defaults(config);
    config.loaded = true;
    use_configured_log(config);
  }
}

// Physical lines of a text file and the first one longer than max_chars
// (0 when none), read as the door reads text: CR LF ends a line, Ctrl-Z
// ends the file.
struct LineCount {
  int lines = 0;
  int first_long = 0;
};
LineCount count_lines(const std::string& data, size_t max_chars) {
  LineCount c;
  size_t pos = 0;
  std::string line;
  // The limit of data.size() + 1 is more than any line can reach, so lines come back whole and
  // their true length can be compared with max_chars.
  while (records::next_text_line(data, &pos, data.size() + 1, &line)) {
    ++c.lines;
    if (c.first_long == 0 && line.size() > max_chars) c.first_long = c.lines;
  }
  return c;
}

// Judges the file as a whole first, in one finding, then adds one for each format entry that does
// not hold the conversions the door fills in.
void check_text_table(const std::string& home, Findings* out) {
  const std::string path = "PELTEXT.DAT";
  Finding f = readable_file(home, "text table", path, "the door stops at start");
  std::string data;
  // The file is read twice for different ends: the raw data feeds count_lines, while
  // load_text_table_from fills the table that services::text reads in the loop below. Without the
  // second, the format entries could not be judged.
  if (f.verdict == Verdict::kOk &&
      (!host::read_file(on_disk(home, path), &data) || !services::load_text_table_from(path.c_str()))) {
    f.verdict = Verdict::kProblem;
    f.detail = "cannot be read; the door stops at start";
  }
  // Stops before the format entries, since there is no loaded table to take them from.
  if (f.verdict != Verdict::kOk) {
    out->push_back(f);
    return;
  }
  const LineCount c = count_lines(data, kTextEntryChars);
  // A line that is too long is reported ahead of a wrong line count: it splits into two entries,
  // so the number of physical lines no longer tells how many entries the door gets.
  if (c.first_long != 0) {
    f.verdict = Verdict::kProblem;
    f.detail = "line " + std::to_string(c.first_long) +
               " is longer than 78 characters: the door reads it as two entries, moving every later one";
  } else if (c.lines < records::kTextCount) {
    // Entries count from 0, so the number of lines present is also the first empty entry: 57 lines
    // leave entries 57-59 empty.
    f.verdict = Verdict::kProblem;
    f.detail = std::to_string(c.lines) + " lines, 60 wanted: entries " + std::to_string(c.lines) + "-59 are empty";
  } else if (c.lines > records::kTextCount) {
    // A note and not a problem, because surplus lines at the end do not move the entries before
    // them.
    f.verdict = Verdict::kNote;
    f.detail = std::to_string(c.lines) + " lines: the door reads the first 60 only";
  } else {
    f.detail = "readable, 60 entries";
  }
  out->push_back(f);
  // Also runs when the line count was wrong. The table is loaded by then, and an entry that has
  // moved out of place may show up here as a format with the wrong conversions.
  for (const auto& e : kFormatEntries) {
    if (records::format_takes_numbers(services::text(e.entry), e.numbers)) continue;
    out->push_back(make(home, Verdict::kProblem, "text table entry " + std::to_string(e.entry), path,
                        std::string("must hold exactly ") +
                            (e.numbers == 1 ? "one integer conversion" : "two integer conversions") +
                            " (such as %d); it is shown unformatted: \"" + services::text(e.entry) + "\""));
  }
}

constexpr int kDoorSysLines = 52;
constexpr int kShortDoorSysLines = 31;

// What makes a DOOR.SYS unusable: what the door itself refuses (no caller,
// a field its text does not fit), then lines missing that the door needs.
// Empty when none.
std::string door_sys_problem(const doorio::DropLines& lines) {
  if (const std::string why = doorio::door_sys_refusal(lines); !why.empty()) {
    return why + ": the door refuses it (code 2)";
  }
  const int last = lines.line_ends == kShortDoorSysLines ? kShortDoorSysLines : kDoorSysLines;
  const int have = static_cast<int>(lines.lines.size());
  if (have < kShortDoorSysLines || (have < 34 && last == kDoorSysLines)) {
    return "ends after line " + std::to_string(have) + " of " + std::to_string(kDoorSysLines) + " (" +
           std::to_string(kShortDoorSysLines) + " in the short form): " +
           (have < 26 ? "the user record number (line 26) and the BBS's directories are missing"
                      : "the BBS's directories (lines 33 and 34) are missing");
  }
  return "";
}

// Fills s from the drop file as door_open would fill the session, without
// opening the line. False when there is no usable DOOR.SYS.
bool check_drop_file(const std::string& home, const CheckRequest& request, doorio::DoorSession& s, Findings* out) {
  // Adds exactly one finding whichever way it leaves. The tests run from the path to the contents,
  // and s is filled after the last of them that returns false, so a false result means s was not
  // touched.
  if (request.drop_path.empty()) {
    out->push_back(
        make(home, Verdict::kNote, "drop file", "",
             "none named: the BBS's files (SFMCONF, SFNODE, SFSYSTEM, SFUSERS) and the message bases are not checked"));
    return false;
  }
  Finding f = readable_file(home, "drop file", request.drop_path, "the door ends with exit code 1");
  if (f.verdict != Verdict::kOk) {
    out->push_back(f);
    return false;
  }
  char digit = 0;
  // The kind is told from the path before the contents are read. The digit is an output the call
  // requires; this check has no use for it.
  if (doorio::drop_kind_for_path(request.drop_path, &digit) != doorio::DropKind::kDoorSys) {
    f.verdict = Verdict::kProblem;
    f.detail = "not a DOOR.SYS: the door takes no other drop file (entry 35)";
    out->push_back(f);
    return false;
  }
  doorio::DropLines lines;
  if (doorio::read_drop_text(on_disk(home, request.drop_path), &lines) != doorio::OpenResult::kOpened) {
    f.verdict = Verdict::kProblem;
    f.detail = "cannot be read";
    out->push_back(f);
    return false;
  }
  const std::string refusal = door_sys_problem(lines);
  if (!refusal.empty()) {
    f.verdict = Verdict::kProblem;
    f.detail = refusal;
    out->push_back(f);
    return false;
  }
  doorio::read_door_sys(lines, s);
  // Port 0 is the local session. Other ports name the PELORIN_COMn variable, which check_lines
  // looks at later.
  f.detail = std::string("readable, caller ") + s.user_name + ", " +
             (s.port == 0 ? "local (COM0:)"
                          : "COM" + std::to_string(s.port) + ": (PELORIN_COM" + std::to_string(s.port) + ")");
  // 0xFFFF stands for no record number. The finding is a problem, yet the result is still true:
  // the session is filled and its directories can be checked. check_users leaves out the name
  // comparison for the same value.
  if (s.record_number == 0xFFFF) {
    f.verdict = Verdict::kProblem;
    f.detail = "gives no user record number: the door stops (entry 2)";
  }
  out->push_back(f);
  return true;
}

// Each drive letter the configuration and the drop file use, and whether
// it is mapped.
void check_drives(const records::DoorConfig& config, const doorio::DoorSession* drop, bool local_drop, Findings* out) {
  // Both maps are keyed by the upper-case letter, which gives one finding per drive, in
  // alphabetical order, however many settings use it.
  std::map<char, std::string> users;  // drive -> what uses it
  std::map<char, bool> needed;        // drive -> a user the run needs
  // Values without a drive, unset or native paths, are dropped here, so the callers below can pass
  // every setting unseen.
  auto note = [&](const std::string& who, const std::string& value) {
    const char d = dos_drive(value);
    if (d == 0) return;
    std::string& list = users[d];
    list += (list.empty() ? "" : ", ") + who;
    // One user the run needs is enough, and later users cannot take it back. On a COM port, a
    // drive used by LOCALDIR alone is not needed and its missing mapping is a note; if LOG is on
    // the same drive, it becomes a problem.
    needed[d] = needed[d] || who != "LOCALDIR" || local_drop;
  };
  for (auto [s, name] : {std::pair{records::kWorkDir, "WORKDIR"},
                         {records::kLocalDir, "LOCALDIR"},
                         {records::kLog, "LOG"},
                         {records::kWelcome, "WELCOME"},
                         {records::kNews, "NEWS"},
                         {records::kGoodbye, "GOODBYE"}}) {
    note(name, records::setting(config, s));
  }
  // Null when check_drop_file found no usable drop file; the drives are then judged by the
  // configuration alone.
  if (drop != nullptr) {
    note("DOOR.SYS line 33", drop->main_dir);
    note("DOOR.SYS line 34", drop->gen_dir);
  }
  for (const auto& [drive, who] : users) {
    const std::string var = std::string("PELORIN_DRIVE_") + drive;
    const std::string root = host::env(var.c_str());
    // The verdict is assigned in the two failing branches; a mapped drive keeps the one a new
    // Finding starts with.
    Finding f;
    f.subject = var;
    f.door_path = std::string(1, drive) + ":";
    f.disk_path = root;
    if (root.empty()) {
      f.verdict = needed[drive] ? Verdict::kProblem : Verdict::kNote;
      // who lists the users in the order they were noted, for example "WORKDIR, LOG", so the sysop
      // sees which settings depend on the variable.
      f.detail = "not set; drive " + f.door_path + " is used by " + who;
    } else if (!host::is_directory(root)) {
      f.verdict = needed[drive] ? Verdict::kProblem : Verdict::kNote;
      f.detail = "names no directory; drive " + f.door_path + " is used by " + who;
    } else {
      f.detail = "drive " + f.door_path + " is used by " + who;
    }
    out->push_back(f);
  }
}

// Declared ahead because message_base calls it; the definition stands further down, next to
// writable_dir.
Finding writable_file(const std::string& home, const std::string& subject, const std::string& door_path,
                      bool may_create, const std::string& consequence);

// Carries what check_board learns to check_short_names, which compares it with the number of lines
// in CONFLIST.PEL.
struct BoardFacts {
  // It also stays -1 when there is no usable drop file, as check_board is not called then. 0 is
  // different: the file was read and holds no whole record.
  int conference_records = -1;  // -1: SFMCONF.DAT not read
};

// SFNODE.DAT, which says where the message bases lie; t takes what naming
// them needs. False when the door could not load the board from it.
bool check_node(const std::string& home, const spitfire::BoardDirs& dirs, spitfire::ConferenceTable* t, Findings* out) {
  // On success t holds the message base prefix that check_message_bases needs, so the result must
  // be tested before t is used for naming.
  const std::string node_name = spitfire::gen_file(dirs, "SFNODE.DAT");
  Finding node = readable_file(home, "SFNODE.DAT", node_name, "the door cannot load the board (entry 39)");
  if (node.verdict == Verdict::kOk) {
    host::File f;
    uint8_t rec[spitfire::kNodeRecordRead];
    // Requires the full read: decode_node gets the buffer when all of its bytes were filled, and a
    // shorter file is reported instead.
    if (f.open(node_name, host::OpenMode::kRead) && f.read(rec, sizeof rec) == sizeof rec) {
      const spitfire::NodeRecord r = spitfire::decode_node(rec);
      // Nothing is put between the directory and "SFMSG", so message_dir has to come out of
      // decode_node with its separator at the end.
      t->message_base_prefix = r.message_dir + "SFMSG";
      t->bulletin_dir = r.bulletin_dir;
      node.detail = "readable, message bases in " + r.message_dir;
    } else {
      node.verdict = Verdict::kProblem;
      node.detail = "shorter than 130 bytes: the door cannot load the board (entry 39)";
    }
  }
  out->push_back(node);
  return node.verdict == Verdict::kOk;
}

// SFSYSTEM.DAT, long enough to hold the sysop's level.
void check_system(const std::string& home, const spitfire::BoardDirs& dirs, Findings* out) {
  Finding system =
      readable_file(home, "SFSYSTEM.DAT", spitfire::main_file(dirs, "SFSYSTEM.DAT"), "the door stops (entry 0)");
  if (system.verdict == Verdict::kOk) {
    std::string data;
    host::read_file(system.disk_path, &data);
    // The level takes two bytes, and the file has to reach past both. If the offset were 100, a
    // file of 101 bytes would be too short and one of 102 long enough.
    if (data.size() < spitfire::kSysopLevelOffset + 2) {
      system.verdict = Verdict::kProblem;
      system.detail = "too short to hold the sysop's level: the door stops (entry 0)";
    }
  }
  out->push_back(system);
}

// SFMCONF.DAT's conference records, as many as the door reads, counted in
// facts; none when it cannot be read.
std::vector<spitfire::ConferenceRecord> check_conferences(const std::string& home, const spitfire::BoardDirs& dirs,
                                                          BoardFacts* facts, Findings* out) {
  const std::string conf_name = spitfire::gen_file(dirs, "SFMCONF.DAT");
  Finding conf = readable_file(home, "SFMCONF.DAT", conf_name, "the door cannot load the board (entry 39)");
  std::vector<spitfire::ConferenceRecord> records;
  if (conf.verdict == Verdict::kOk) {
    std::string data;
    host::read_file(conf.disk_path, &data);
    // Takes whole records and leaves out a partial one at the end. The cap at kMaxConferences
    // keeps the count to what the door would load from a longer file.
    for (size_t at = 0;
         at + spitfire::kConferenceRecordSize <= data.size() && records.size() < spitfire::kMaxConferences;
         at += spitfire::kConferenceRecordSize) {
      // Unnamed records are kept as well, because the position in this vector gives the conference
      // number in check_message_bases.
      records.push_back(spitfire::decode_conference(reinterpret_cast<const uint8_t*>(data.data() + at)));
    }
    facts->conference_records = static_cast<int>(records.size());
    conf.detail = "readable, " + std::to_string(records.size()) + " conferences";
  }
  out->push_back(conf);
  return records;
}

// SFUSERS.DAT: the record the drop file names holds the drop file's caller.
void check_users(const std::string& home, const spitfire::BoardDirs& dirs, const doorio::DoorSession& s,
                 Findings* out) {
  Finding users =
      readable_file(home, "SFUSERS.DAT", spitfire::main_file(dirs, "SFUSERS.DAT"), "the door stops (entry 3)");
  // A missing record number was reported by check_drop_file already; there is no record to compare
  // in that case.
  if (users.verdict == Verdict::kOk && s.record_number != 0xFFFF) {
    std::string data;
    host::read_file(users.disk_path, &data);
    // Record numbers count from 0: record 0 starts at the first byte, record 3 after three whole
    // records. The widening to size_t comes before the multiplication.
    const size_t at = static_cast<size_t>(s.record_number) * spitfire::kUserRecordSize;
    std::string name;
    // The whole record must lie inside the file before it is decoded. A number past the end leaves
    // name empty, and the finding then shows the record as holding "".
    if (at + spitfire::kUserRecordSize <= data.size())
      name = spitfire::decode_user_name(reinterpret_cast<const uint8_t*>(data.data() + at));
    // user_name is a fixed array, so strnlen bounds the length by the array's size instead of
    // relying on a terminating zero.
    const std::string drop_name(s.user_name, strnlen(s.user_name, sizeof s.user_name));
    if (spitfire::caller_name_matches(drop_name, name)) {
      users.detail = "readable, record " + std::to_string(s.record_number) + " is " + name;
    } else {
      users.verdict = Verdict::kProblem;
      users.detail = "record " + std::to_string(s.record_number) + " holds \"" + name +
                     "\", not the drop file's caller \"" + drop_name + "\" (entry 32)";
    }
  }
  out->push_back(users);
}

// The order matters in message_base: its write test returns at the first file that fails, so a
// fault that stops replies is reported ahead of one that loses pointers.
constexpr const char* kMessageBaseFiles[] = {".DAT", ".PTR", ".IDX", ".LMR"};

// One conference's message base: its four files there and each writable.
Finding message_base(const std::string& home, const std::string& subject, const std::string& base) {
  // Gathers every missing extension before reporting, so the sysop gets ".PTR .IDX" in one
  // finding.
  std::string missing;
  for (const char* ext : kMessageBaseFiles) {
    if (!host::file_exists(base + ext)) missing += (missing.empty() ? "" : " ") + std::string(ext);
  }
  // The .PTR file stands for the whole base in the output when all is well or when files are
  // missing.
  Finding f = make(home, Verdict::kOk, subject, base + ".PTR", "message base found, writable");
  if (!missing.empty()) {
    f.verdict = Verdict::kProblem;
    // The milder consequence fits when .LMR alone is missing. The comparison is with the whole
    // list, so ".IDX .LMR" does not match and gets no such addition.
    f.detail = "message base incomplete, missing " + missing +
               (missing == ".LMR" ? ": the callers' last-read pointers are not read or kept (entries 12, 14)" : "");
    return f;
  }
  // Posting appends to the first three; saving pointers writes the .LMR.
  for (const char* ext : kMessageBaseFiles) {
    // may_create is false because the files were found just above; one that has gone since is a
    // problem, not a file the door would make.
    Finding w = writable_file(home, subject, base + ext, false,
                              std::string(ext) == ".LMR" ? "the callers' last-read pointers are not kept (entry 14)"
                                                         : "replies to it are not posted (entry 26)");
    // The finding for the file that failed replaces the general one, so that the output shows its
    // path and its reason.
    if (w.verdict != Verdict::kOk) return w;
  }
  return f;
}

// The message base of each conference SFMCONF.DAT names.
void check_message_bases(const std::string& home, const spitfire::ConferenceTable& t,
                         const std::vector<spitfire::ConferenceRecord>& records, Findings* out) {
  for (size_t k = 0; k < records.size(); ++k) {
    // An unnamed record is passed over but still takes up its number: the record at index 2 is
    // conference 3 whether or not those before it have names.
    if (records[k].name.empty()) continue;
    const int n = static_cast<int>(k) + 1;
    const std::string subject = "conference " + std::to_string(n) + " (" + records[k].name + ")";
    out->push_back(message_base(home, subject, spitfire::base_name(t, n)));
  }
}

// The BBS's files the drop file leads to, then the message bases, which
// need SFNODE.DAT to be found.
void check_board(const std::string& home, const doorio::DoorSession& s, BoardFacts* facts, Findings* out) {
  const spitfire::BoardDirs dirs{s.gen_dir, s.main_dir};
  // check_node fills in the prefix and the bulletin directory; the conferences themselves are not
  // loaded into this table.
  spitfire::ConferenceTable t;  // what naming the message bases needs of it
  const bool have_node = check_node(home, dirs, &t, out);
  check_system(home, dirs, out);
  const std::vector<spitfire::ConferenceRecord> records = check_conferences(home, dirs, facts, out);
  check_users(home, dirs, s, out);
  // Without SFNODE.DAT there is no prefix, and every conference would be reported as missing its
  // files for one cause that is in the list already.
  if (have_node) check_message_bases(home, t, records, out);
}

// A directory the door writes into.
Finding writable_dir(const std::string& home, const std::string& subject, const std::string& value,
                     bool door_makes_it) {
  // Tells four cases apart in turn: no place on disk, a directory, a file in its place, and
  // nothing there. door_makes_it matters for the last two.
  Finding f = make(home, Verdict::kOk, subject, value, "present, writable");
  if (f.disk_path.empty()) {
    f.verdict = Verdict::kProblem;
    f.detail = unresolved_reason(value);
  } else if (host::is_directory(f.disk_path)) {
    if (!host::is_writable_directory(f.disk_path)) {
      f.verdict = Verdict::kProblem;
      f.detail = "present but not writable";
    }
  } else if (host::file_exists(f.disk_path)) {
    f.verdict = Verdict::kProblem;
    f.detail = door_makes_it ? "a file, not a directory: the door cannot make its work directory there "
                               "(entry 37, fatal error 17)"
                             : "a file, not a directory";
  } else if (door_makes_it) {
    // Works out the directory in which the door would make this one. Trailing slashes go first, or
    // the directory would be found as its own parent: "/bbs/work/" becomes "/bbs/work" and then
    // "/bbs/".
    std::string parent = f.disk_path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    parent = parent.substr(0, parent.rfind('/') + 1);
    // A name without a slash leaves parent empty, which means the current directory.
    if (host::is_writable_directory(parent.empty() ? "." : parent)) {
      f.detail = "not there yet; the door makes it at start";
    } else {
      f.verdict = Verdict::kProblem;
      f.detail = "missing, and its parent is not a writable directory (entry 37)";
    }
  } else {
    f.verdict = Verdict::kProblem;
    f.detail = "not a directory";
  }
  return f;
}

void check_directories(const std::string& home, const records::DoorConfig& config, bool local_drop, Findings* out) {
  // With WORKDIR set, a directory that is not there yet is acceptable, as the door makes it at
  // start.
  if (records::setting(config, records::kWorkDir)[0]) {
    out->push_back(writable_dir(home, "WORKDIR", records::setting(config, records::kWorkDir), true));
  } else {
    // Unset, the work directory is made below the door's own directory, so that one is tested and
    // has to exist. The subject is replaced afterwards to say which setting led there.
    Finding f = writable_dir(home, "WORKDIR", home, false);
    f.subject = "WORKDIR (unset: a TMPn.$$$ below the door's directory)";
    out->push_back(f);
  }
  Finding local = writable_dir(home, "LOCALDIR", records::setting(config, records::kLocalDir), false);
  // The consequence is added first and the verdict lowered second, so a note for a caller on a COM
  // port still says which transfers would fail.
  if (local.verdict == Verdict::kProblem) {
    local.detail += "; local and Auto-Pilot transfers fail";
    // Only a local session or an Auto-Pilot run uses it.
    if (!local_drop) local.verdict = Verdict::kNote;
  }
  out->push_back(local);
}

// A file the door writes in place (appends, record updates): kOk when it
// opens for writing, or when it is missing and may_create and its
// directory takes new files.
Finding writable_file(const std::string& home, const std::string& subject, const std::string& door_path,
                      bool may_create, const std::string& consequence) {
  // Tests in the order that gives the clearest reason: no place on disk, a directory, a missing
  // file, then the open itself. Nothing is created or written.
  Finding f = make(home, Verdict::kOk, subject, door_path, "writable");
  if (f.disk_path.empty()) {
    f.verdict = Verdict::kProblem;
    f.detail = unresolved_reason(door_path) + "; " + consequence;
    return f;
  }
  // Asked before the existence test and the open, so that a directory is named as such and not
  // reported through an open error.
  if (host::is_directory(f.disk_path)) {
    f.verdict = Verdict::kProblem;
    f.detail = "a directory, not a file; " + consequence;
    return f;
  }
  if (!host::file_exists(f.disk_path)) {
    if (!may_create) {
      f.verdict = Verdict::kProblem;
      f.detail = "missing; " + consequence;
      return f;
    }
    // Keeps the slash: "/bbs/CALLERS.TMP" gives "/bbs/". Without any slash rfind returns npos,
    // adding 1 wraps it to 0, and the empty result stands for the current directory.
    std::string parent = f.disk_path.substr(0, f.disk_path.rfind('/') + 1);
    if (host::is_writable_directory(parent.empty() ? "." : parent)) {
      f.detail = "not there yet; the door makes it";
    } else {
      f.verdict = Verdict::kProblem;
      f.detail = "missing, and its directory takes no new file; " + consequence;
    }
    return f;
  }
  host::File file;
  if (!file.open(f.disk_path, host::OpenMode::kReadWrite)) {
    f.verdict = Verdict::kProblem;
    f.detail = "cannot be written (" + host::error_text(file.error()) + "); " + consequence;
  }
  return f;
}

void check_log(const std::string& home, const records::DoorConfig& config, const doorio::DoorSession* drop,
               Findings* out) {
  const std::string log = records::setting(config, records::kLog);
  if (!log.empty()) {
    // With LOG unset the file lies in the BBS's directory, which the drop file gives. Without a
    // drop file that place is unknown and no finding about the log is made.
    out->push_back(writable_file(home, "LOG", log, true, "every log line is lost"));
  } else if (drop != nullptr) {
    out->push_back(writable_file(home, "log (LOG unset: the BBS's CALLERS.TMP)",
                                 std::string(drop->gen_dir) + "CALLERS.TMP", true, "every log line is lost"));
  }
  // May be missing, since the door makes it. It is checked with or without a drop file, because
  // its place depends on the door's directory alone.
  out->push_back(
      writable_file(home, "USERS.PEL", home + "USERS.PEL", true, "the door stops at start (entry 29 or 30)"));
}

// The caller's lines the environment names, and the drop file's own.
void check_lines(const doorio::DoorSession* drop, Findings* out) {
  // The value decides how a bad setting counts: a problem for the port of this caller, a note for
  // other ports that happen to be configured.
  std::map<int, bool> ports;  // n -> the drop file uses it
  for (int n = 1; n <= 9; ++n) {
    const std::string var = "PELORIN_COM" + std::to_string(n);
    if (!host::env(var.c_str()).empty()) ports[n] = false;
  }
  // Adds the caller's port even when its variable is unset, and turns an entry made by the loop
  // above to true. Port 0, a local session, has no line to check.
  if (drop != nullptr && drop->port >= 1) ports[drop->port] = true;
  for (const auto& [n, used] : ports) {
    const std::string var = "PELORIN_COM" + std::to_string(n);
    // The setting comes from com_line_setting and not from the variable itself, so an unset
    // variable is judged by the default device the door would use.
    const std::string setting = host::com_line_setting(n);
    Finding f;
    f.subject = var + (host::env(var.c_str()).empty() ? " (unset: the default device)" : "");
    f.door_path = setting;
    f.disk_path = setting;
    f.detail = "the caller's line for COM" + std::to_string(n) + ":";
    const std::string why = host::line_setting_problem(setting);
    if (!why.empty()) {
      f.verdict = used ? Verdict::kProblem : Verdict::kNote;
      f.detail = why + (used ? "; the door cannot open the caller's line (code 9)" : "");
    }
    out->push_back(f);
  }
  // Unset or empty, the variable gives no finding at all.
  const std::string console = host::env("PELORIN_CONSOLE");
  if (!console.empty()) {
    Finding f;
    f.subject = "PELORIN_CONSOLE";
    f.door_path = console;
    f.disk_path = console;
    f.detail = console == "none" ? "no sysop terminal" : "the sysop's terminal";
    const std::string why = host::console_setting_problem(console);
    if (!why.empty()) {
      f.verdict = Verdict::kProblem;
      f.detail = why + "; the sysop sees nothing of the call and has no keys";
    }
    out->push_back(f);
  }
}

// The program of a command line, found as the door will look for it.
Finding program(const std::string& subject, const std::string& command) {
  // Looks up the first word of the command and nothing more; whether the arguments suit the
  // program is tried out for archivers in try_format.
  const std::vector<std::string> words = services::split_command(command);
  Finding f;
  f.subject = subject;
  // Also guards words[0] below, which an empty or blank command would not have.
  if (words.empty()) {
    f.verdict = Verdict::kProblem;
    f.detail = "empty command";
    return f;
  }
  f.door_path = words[0];
  f.disk_path = host::find_program(words[0]);
  if (f.disk_path.empty()) {
    f.verdict = Verdict::kProblem;
    f.detail = "program not found (the current directory and PATH were searched)";
  } else {
    f.detail = "program found";
  }
  return f;
}

void check_programs(const std::string& home, const records::DoorConfig& config, Findings* out) {
  for (int n = 1; n <= 3; ++n) {
    // An empty name marks an unused format. The loop goes on past it because PACK1 to PACK3 may
    // have gaps, for example PACK3 set without PACK2.
    if (records::packer_name(config, n)[0] == '\0') continue;
    const std::string key = "PACK" + std::to_string(n);
    out->push_back(program(key + "QWK", records::packer_pack_command(config, n)));
    out->push_back(program(key + "REP", records::packer_unpack_command(config, n)));
  }
  const char* after = records::setting(config, records::kAfter);
  // AFTER is optional, and an unset one is no finding.
  if (after[0]) out->push_back(program("AFTER", after));

  const std::string list = home + "PELXFER.DAT";
  Finding f = readable_file(home, "protocol list", list, "callers get no protocol (entry 33)");
  std::vector<transfer::ProtocolGroup> groups;
  // groups stays empty when the list cannot be read, which makes the loop at the end do nothing.
  if (f.verdict == Verdict::kOk) transfer::read_protocol_groups(list, &groups);
  if (f.verdict == Verdict::kOk) f.detail = "readable, " + std::to_string(groups.size()) + " protocols";
  // A list that opens but holds no protocol replaces the "0 protocols" detail set just before with
  // a problem.
  if (f.verdict == Verdict::kOk && groups.empty()) {
    f.verdict = Verdict::kProblem;
    f.detail = "holds no protocol: callers can neither download nor upload";
  }
  out->push_back(f);
  for (const transfer::ProtocolGroup& g : groups) {
    const std::string name = "protocol \"" + g.menu + "\"";
    // A group can fail in two ways. With fewer than three lines a command is missing and the
    // programs are not looked up; with all three lines but no final line end both commands are
    // there, so their programs are still checked.
    if (g.lines < 3 || g.ends_file) {
      Finding bad = make(home, Verdict::kProblem, name, list,
                         g.lines < 3 ? "incomplete: a menu line, a send and a receive command are wanted"
                                     : "its last line has no line end: the door does not offer it");
      out->push_back(bad);
      if (g.lines < 3) continue;
    }
    out->push_back(program(name + " send", g.download));
    out->push_back(program(name + " receive", g.upload));
  }
}

// Applies to each command separately, so one format can take up to 40 seconds: 20 for packing and
// 20 for unpacking.
constexpr int kTrialSeconds = 20;
// try_format searches the bytes of the archive for this name followed by a separator and a file
// name, which makes it part of the test and not just a place to work in.
constexpr char kTrialFolder[] = "PELCHECK";
// The texts are compared byte for byte after unpacking, so an archiver that changes the CR LF line
// ends does not pass.
constexpr struct {
  const char* name;
  const char* text;
} kTrialFiles[] = {{"CHECK1.TXT", "The first of two files packed by pelorin --check.\r\n"},
                   {"CHECK2.TXT", "The second of two files packed by pelorin --check.\r\n"}};

// Runs a configured command with the door's arguments after it, as the
// door runs archivers (no input), within a time bound. "" when it ended
// with exit code 0, else what went wrong.
std::string trial_run(const std::string& command, const std::vector<std::string>& extra, const std::string& cwd) {
  // The command must hold at least one word, because words[0] is used unchecked; check_packers
  // leaves out formats with an empty command.
  std::vector<std::string> words = services::split_command(command);
  words.insert(words.end(), extra.begin(), extra.end());
  // The program's name is kept out of the wildcard expansion, which applies to the arguments after
  // it.
  std::vector<std::string> argv = {words[0]};
  const std::vector<std::string> args(words.begin() + 1, words.end());
  // The pattern "*.*" is turned into file names here, before the child starts. The configured
  // command is therefore run with the names themselves as arguments.
  for (std::string& a : host::expand_wildcards(args, cwd)) argv.push_back(std::move(a));
  host::ChildStreams streams;
  streams.working_dir = cwd;
  streams.time_limit_ms = kTrialSeconds * 1000;
  bool timed_out = false;
  streams.timed_out = &timed_out;
  int err = 0;
  const int code = host::run_child(argv, streams, &err);
  // Asked before the exit code, so that a command stopped at the time limit is reported as waiting
  // for input and not as an ordinary failure.
  if (timed_out) {
    return "did not end within " + std::to_string(kTrialSeconds) +
           " seconds with no input: it waits for an answer (the door gives it none)";
  }
  // A negative code means there was no exit code to judge; err holds the reason.
  if (code < 0) return "could not be run (" + host::error_text(err) + ")";
  if (code != 0) return "failed (exit code " + std::to_string(code) + ")";
  return "";
}

// Where below dir a file of the trial landed ("" when nowhere).
std::string found_below(const std::string& dir, const std::string& name) {
  // Goes into a subdirectory as soon as the listing reaches it and returns the first match. dir
  // has to end in a slash, as the names are appended directly.
  for (const host::DirEntry& e : host::list_directory(dir)) {
    if (e.regular && e.name == name) return dir + e.name;
    if (!e.directory) continue;
    std::string deeper = found_below(dir + e.name + "/", name);
    if (!deeper.empty()) return deeper;
  }
  return "";
}

// Each format's commands tried for real in a scratch directory: two small
// files packed with PACKnQWK, the archive unpacked with PACKnREP.
void try_format(const std::string& home, const records::DoorConfig& config, int n, const std::string& scratch,
                Findings* out) {
  // Packs, looks for folder names in the archive, unpacks and compares. Each stage needs the
  // result of the one before, so the first failure ends the trial.
  const std::string key = "PACK" + std::to_string(n);
  const std::string pack = records::packer_pack_command(config, n);
  const std::string unpack = records::packer_unpack_command(config, n);
  // Passes an empty path on purpose: the subject quotes the command that was tried, and a scratch
  // path that is soon removed would tell the sysop nothing.
  auto finding = [&](Verdict v, const std::string& which, const std::string& command, const std::string& detail) {
    out->push_back(make(home, v, key + which + " tried (\"" + command + "\")", "", detail));
  };
  // Three separate directories: the originals are not where the unpacked files are looked for, and
  // a file left in the current directory by mistake is not taken for a result.
  const std::string pack_dir = scratch + "/" + kTrialFolder + "/";
  const std::string unpack_dir = scratch + "/unpack/";
  const std::string cwd = scratch + "/cwd/";
  for (const std::string& d : {pack_dir, unpack_dir, cwd}) host::make_directory(d);
  for (const auto& t : kTrialFiles) host::write_file(pack_dir + t.name, t.text);

  // The archive is made beside the files it takes in. Because trial_run expands "*.*" before the
  // packer starts, CHECK.QWK does not exist yet and is not among the names.
  const std::string packet = pack_dir + "CHECK.QWK";
  std::string why = trial_run(pack, {packet, pack_dir + "*.*"}, cwd);
  // Exit code 0 is not proof enough: a command that ends well without writing the file it was
  // given has failed too.
  if (why.empty() && !host::file_exists(packet)) why = "made no archive (entry 36)";
  if (!why.empty()) {
    finding(Verdict::kProblem, "QWK", pack, why + ": no packet can be made");
    return;
  }
  // Archives keep member names as written: the folder's name beside a
  // file's means the packer stored where the file was.
  std::string bytes;
  host::read_file(packet, &bytes);
  // Packers may write either separator, so "PELCHECK/CHECK1.TXT" and "PELCHECK\CHECK1.TXT" are
  // both looked for. The first file is enough, as both lie in the same folder.
  for (const char* sep : {"/", "\\"}) {
    const std::string stored = std::string(kTrialFolder) + sep + kTrialFiles[0].name;
    if (bytes.find(stored) == std::string::npos) continue;
    finding(
        Verdict::kProblem, "QWK", pack,
        "stores folder names in the archive (..." + stored + "): readers find no packet files (Info-ZIP zip needs -j)");
    return;
  }
  const std::string reply = scratch + "/CHECK.REP";
  // The trial archive takes the name and extension of a reply packet, so the unpack command meets
  // the same kind of file name as in a run.
  host::rename_file(packet, reply);
  why = trial_run(unpack, {reply, unpack_dir}, cwd);
  if (!why.empty()) {
    // Packing is reported as ok here too, so that the sysop sees which of the two commands is at
    // fault.
    finding(Verdict::kOk, "QWK", pack, "packed two files");
    finding(Verdict::kProblem, "REP", unpack, why + ": no reply packet can be taken");
    return;
  }
  for (const auto& t : kTrialFiles) {
    std::string got;
    // Existence is not enough; the contents have to match what was written before packing.
    if (host::read_file(unpack_dir + t.name, &got) && got == t.text) continue;
    // A file that was unpacked into a subdirectory is blamed on the pack command, since the folder
    // came out of the archive. This catches names the byte search did not find. The detail shows
    // the path below unpack_dir, such as "sub/CHECK1.TXT".
    const std::string deeper = found_below(unpack_dir, t.name);
    if (!deeper.empty()) {
      finding(Verdict::kProblem, "QWK", pack,
              "stores folder names in the archive (" + deeper.substr(unpack_dir.size()) +
                  "): readers find no packet files");
    } else {
      // The file is nowhere below unpack_dir, so the archive stands as good and the unpack command
      // gets the problem.
      finding(Verdict::kOk, "QWK", pack, "packed two files");
      finding(Verdict::kProblem, "REP", unpack,
              std::string("left no ") + t.name + " in the directory given as its last word");
    }
    return;
  }
  finding(Verdict::kOk, "QWK", pack, "packed two files");
  finding(Verdict::kOk, "REP", unpack, "unpacked them");
}

void check_packers(const std::string& home, const records::DoorConfig& config, Findings* out) {
  for (int n = 1; n <= 3; ++n) {
    if (records::packer_name(config, n)[0] == '\0') continue;
    // Both commands must have a program that can be found before anything is run, because the
    // trial needs the archive from one to test the other.
    const std::vector<std::string> pack = services::split_command(records::packer_pack_command(config, n));
    const std::vector<std::string> unpack = services::split_command(records::packer_unpack_command(config, n));
    // A program not found is reported already.
    if (pack.empty() || unpack.empty() || host::find_program(pack[0]).empty() || host::find_program(unpack[0]).empty())
      continue;
    // A new directory for each format, so that files left by one archiver cannot make the next one
    // pass.
    const std::string scratch = host::make_temp_directory("pelorin-check");
    // Ends the loop with a single note, as the remaining formats would meet the same obstacle.
    if (scratch.empty()) {
      out->push_back(make(home, Verdict::kNote, "archivers", "", "no scratch directory could be made: not tried"));
      return;
    }
    try_format(home, config, n, scratch, out);
    // Cleaned up here and not in try_format, which returns from several places.
    host::remove_tree(scratch);
  }
}

void check_screens(const std::string& home, const records::DoorConfig& config, Findings* out) {
  for (auto [s, name] :
       {std::pair{records::kWelcome, "WELCOME"}, {records::kNews, "NEWS"}, {records::kGoodbye, "GOODBYE"}}) {
    const std::string value = records::setting(config, s);
    // An empty setting means no such screen is wanted, which is not worth a finding.
    if (value.empty()) continue;
    Finding f = make(home, Verdict::kOk, name, value, "present");
    if (f.disk_path.empty()) {
      f.verdict = Verdict::kProblem;
      f.detail = unresolved_reason(value);
    } else if (!host::file_exists(f.disk_path)) {
      // Left at its default, the setting names no screen the sysop chose;
      // the news is the door's own news file until the sysop writes one.
      const bool default_name = value == name || (s == records::kNews && upper(value) == "PELNEWS");
      // A missing file under the setting's own name, WELCOME for WELCOME, is a note. WELCOME set
      // to HELLO.ANS with no such file is a problem, because the sysop asked for that screen.
      f.verdict = default_name ? Verdict::kNote : Verdict::kProblem;
      f.detail = "missing: packets go without it";
    }
    out->push_back(f);
  }
}

void check_short_names(const std::string& home, const BoardFacts& facts, Findings* out) {
  const std::string list = home + "CONFLIST.PEL";
  Finding f = make(home, Verdict::kOk, "CONFLIST.PEL", list, "");
  host::File file;
  if (!file.open(list, host::OpenMode::kRead)) {
    f.verdict = Verdict::kProblem;
    // The open has failed already; the existence test tells a file that cannot be read from one
    // that was not made yet.
    f.detail = host::file_exists(list) ? "cannot be read (entry 1)"
                                       : "missing: callers see the long names (run areatag to make it)";
    out->push_back(f);
    return;
  }
  char line[spitfire::kShortNameLine];
  int count = 0;
  // Kept apart until the end, so that the finding about the whole file comes before those about
  // its lines.
  Findings long_names;
  while (records::read_text_line(line, sizeof line, file)) {
    ++count;
    // A name of exactly kShortNameChars characters fits and is not reported.
    if (std::strlen(line) <= static_cast<size_t>(spitfire::kShortNameChars)) continue;
    long_names.push_back(make(home, Verdict::kProblem, "CONFLIST.PEL line " + std::to_string(count), list,
                              "\"" + std::string(line) + "\" is longer than 12 characters; the door uses \"" +
                                  std::string(line, spitfire::kShortNameChars) + "\""));
  }
  f.detail = "readable, " + std::to_string(count) + " names";
  // Left out when the number of conferences is unknown. Otherwise 10 names for 12 conferences give
  // a note saying that the last two show long names; with 14 names the note states the two numbers
  // alone.
  if (facts.conference_records >= 0 && count != facts.conference_records) {
    f.verdict = Verdict::kNote;
    f.detail += " for " + std::to_string(facts.conference_records) + " conferences" +
                (count < facts.conference_records ? ": the rest show their long names cut to 12" : "");
  }
  out->push_back(f);
  out->insert(out->end(), long_names.begin(), long_names.end());
}

}  // namespace

// Turns the words after --check into the paths to look at. What it returns goes to check_setup.
CheckRequest parse_check_arguments(int count, const char* const* args) {
  CheckRequest r;
  // A single argument containing ".CNF" in any case is the configuration alone, without a drop
  // file, and its path is returned in upper case. Other arguments go through the door's own
  // command line reading.
  if (count == 1 && upper(args[0]).find(".CNF") != std::string::npos) {
    r.config_path = upper(args[0]);
    return r;
  }
  CommandLine line;
  // When the command line cannot be parsed, the request goes back with the values a new
  // CheckRequest has.
  if (!parse_command_line(count, args, &line)) return r;
  r.drop_path = line.drop_path;
  r.config_path = line.config_path;
  return r;
}

std::vector<Finding> check_setup(const CheckRequest& request) {
  // The check stands for a run: a fatal exit ends it as it would the run.
  CallState state;
  // Refers to state, so it is declared after it and destroyed before it.
  const LiveCall live(state);
  // Has to come first: home is part of the path of every relative file, and the checks below
  // receive it by reference.
  services::set_home_dir(state.run);
  const std::string& home = state.run.home_dir;
  records::DoorConfig& config = state.config;

  Findings out;
  if (host::running_as_root()) {
    out.push_back(make(home, Verdict::kNote, "user", "",
                       "the check runs as root, which may write where the BBS's user cannot: run it as that user"));
  }
  // The drop file's caller and line, read as the door would, nothing opened;
  // no call runs, so nothing ever sets its ending.
  doorio::DoorSession drop_session;
  // The configuration is read before the checks that take settings from it, and it is filled in
  // even when the file cannot be read.
  check_config(home, request, drop_session, config, &out);
  check_text_table(home, &out);
  // The pointer, not the session, tells the later checks whether there is a usable drop file; null
  // makes them leave out what depends on it.
  const doorio::DoorSession* drop = check_drop_file(home, request, drop_session, &out) ? &drop_session : nullptr;
  const bool local_drop = drop != nullptr && drop->port == 0;
  check_drives(config, drop, local_drop, &out);
  check_lines(drop, &out);
  BoardFacts facts;
  // Fills facts for check_short_names at the end; when skipped, the count stays at -1 and the
  // comparison is left out.
  if (drop != nullptr) check_board(home, *drop, &facts, &out);
  check_directories(home, config, local_drop, &out);
  check_log(home, config, drop, &out);
  check_programs(home, config, &out);
  check_packers(home, config, &out);
  check_screens(home, config, &out);
  check_short_names(home, facts, &out);
  return out;
}

// Gives one line with the verdict padded to nine characters so that the subjects line up, for
// example "ok       LOG: D:\PEL.LOG -> /bbs/PEL.LOG: writable".
std::string format_finding(const Finding& f) {
  std::string line = f.verdict == Verdict::kOk ? "ok       " : f.verdict == Verdict::kNote ? "note     " : "PROBLEM  ";
  line += f.subject;
  if (!f.door_path.empty() || !f.disk_path.empty()) {
    line += ": ";
    // The door's path is shown in front when it differs from the one on disk; a native path would
    // otherwise appear twice.
    if (!f.door_path.empty() && f.door_path != f.disk_path) line += f.door_path + " -> ";
    line += f.disk_path.empty() ? std::string("(not found)") : f.disk_path;
  }
  if (!f.detail.empty()) line += ": " + f.detail;
  return line;
}

// The result is 1 as soon as one finding is a problem. Notes do not count, so a setup with nothing
// but notes gives 0, as does an empty list.
int check_exit_code(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (f.verdict == Verdict::kProblem) return 1;
  }
  return 0;
}

}  // namespace door
