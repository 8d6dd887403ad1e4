// pelorin --check: what start-up reads, each looked at and judged.
#include "door/check.h"

#include <cctype>
#include <cstring>
#include <map>
#include <optional>

#include "door/command_line.h"
#include "door/fatal_exit.h"
#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "host/file.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/process.h"
#include "session/config.h"
#include "session/report.h"
#include "session/run_program.h"
#include "session/session_state.h"
#include "session/text_format.h"
#include "session/text_line.h"
#include "session/text_table.h"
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
  int entry;
  int numbers;
} kFormatEntries[] = {{34, 2}, {49, 1}, {50, 1}, {54, 1}};
constexpr size_t kTextEntryChars = 78;  // a longer line becomes two entries

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Where a path lies on this machine, absolute; empty when it does not
// resolve (a drive without a mapping).
std::string on_disk(const std::string& door_path) {
  std::optional<std::string> p = host::resolve_path(door_path);
  if (!p) return {};
  if (p->empty() || (*p)[0] != '/') return session::run_state().home_dir + *p;
  return *p;
}

// The drive a DOS path lies on, as path resolution reads it: "X:" or a
// leading backslash (drive C); 0 for a native path.
char dos_drive(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  if (!path.empty() && path[0] == '\\') return 'C';
  return 0;
}

std::string unresolved_reason(const std::string& door_path) {
  const char drive = dos_drive(door_path);
  return std::string("drive ") + drive + ": is not mapped (set PELORIN_DRIVE_" + drive + ")";
}

Finding make(Verdict v, std::string subject, const std::string& door_path, std::string detail) {
  Finding f;
  f.verdict = v;
  f.subject = std::move(subject);
  f.door_path = door_path;
  f.disk_path = door_path.empty() ? std::string() : on_disk(door_path);
  f.detail = std::move(detail);
  return f;
}

// A file the door opens for reading: readable, or why not.
Finding readable_file(const std::string& subject, const std::string& door_path, const std::string& consequence) {
  Finding f = make(Verdict::kOk, subject, door_path, "readable");
  if (f.disk_path.empty()) {
    f.verdict = Verdict::kProblem;
    f.detail = unresolved_reason(door_path) + "; " + consequence;
    return f;
  }
  host::File file;
  if (!file.open(door_path, host::OpenMode::kRead)) {
    f.verdict = Verdict::kProblem;
    f.detail = "cannot be read (" + host::error_text(file.error()) + "); " + consequence;
  }
  return f;
}

void check_config(const CheckRequest& request, Findings* out) {
  Finding f = readable_file("configuration", request.config_path, "the door stops at start (entry 28)");
  out->push_back(f);
  if (f.verdict == Verdict::kOk) {
    // Readable a moment ago: a file gone since ends the check as it would the run.
    if (!session::read_config(request.config_path)) fatal_error(0);
  } else {
    session::config_defaults(session::config());
    session::config().loaded = true;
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
  while (session::next_text_line(data, &pos, data.size() + 1, &line)) {
    ++c.lines;
    if (c.first_long == 0 && line.size() > max_chars) c.first_long = c.lines;
  }
  return c;
}

void check_text_table(Findings* out) {
  const std::string path = "PELTEXT.DAT";
  Finding f = readable_file("text table", path, "the door stops at start");
  std::string data;
  if (f.verdict == Verdict::kOk &&
      (!host::read_file(on_disk(path), &data) || !session::load_text_table_from(path.c_str()))) {
    f.verdict = Verdict::kProblem;
    f.detail = "cannot be read; the door stops at start";
  }
  if (f.verdict != Verdict::kOk) {
    out->push_back(f);
    return;
  }
  const LineCount c = count_lines(data, kTextEntryChars);
  if (c.first_long != 0) {
    f.verdict = Verdict::kProblem;
    f.detail = "line " + std::to_string(c.first_long) +
               " is longer than 78 characters: the door reads it as two entries, moving every later one";
  } else if (c.lines < session::kTextCount) {
    f.verdict = Verdict::kProblem;
    f.detail = std::to_string(c.lines) + " lines, 60 wanted: entries " + std::to_string(c.lines) + "-59 are empty";
  } else if (c.lines > session::kTextCount) {
    f.verdict = Verdict::kNote;
    f.detail = std::to_string(c.lines) + " lines: the door reads the first 60 only";
  } else {
    f.detail = "readable, 60 entries";
  }
  out->push_back(f);
  for (const auto& e : kFormatEntries) {
    if (session::format_takes_numbers(session::text(e.entry), e.numbers)) continue;
    out->push_back(make(Verdict::kProblem, "text table entry " + std::to_string(e.entry), path,
                        std::string("must hold exactly ") +
                            (e.numbers == 1 ? "one integer conversion" : "two integer conversions") +
                            " (such as %d); it is shown unformatted: \"" + session::text(e.entry) + "\""));
  }
}

// Fills the session from the drop file as door_open would, without
// opening the line. False when there is no usable DOOR.SYS.
bool check_drop_file(const CheckRequest& request, Findings* out) {
  if (request.drop_path.empty()) {
    out->push_back(
        make(Verdict::kNote, "drop file", "",
             "none named: the BBS's files (SFMCONF, SFNODE, SFSYSTEM, SFUSERS) and the message bases are not checked"));
    return false;
  }
  Finding f = readable_file("drop file", request.drop_path, "the door ends with exit code 1");
  if (f.verdict != Verdict::kOk) {
    out->push_back(f);
    return false;
  }
  char digit = 0;
  if (doorio::drop_kind_for_path(request.drop_path, &digit) != doorio::DropKind::kDoorSys) {
    f.verdict = Verdict::kProblem;
    f.detail = "not a DOOR.SYS: the door takes no other drop file (entry 35)";
    out->push_back(f);
    return false;
  }
  doorio::DropLines lines;
  if (doorio::read_drop_text(on_disk(request.drop_path), &lines) != doorio::OpenResult::kOpened) {
    f.verdict = Verdict::kProblem;
    f.detail = "cannot be read";
    out->push_back(f);
    return false;
  }
  doorio::DoorSession& s = doorio::session();
  doorio::read_door_sys(lines, s);
  f.detail = std::string("readable, caller ") + s.user_name + ", " +
             (s.port == 0 ? "local (COM0:)"
                          : "COM" + std::to_string(s.port) + ": (PELORIN_COM" + std::to_string(s.port) + ")");
  if (s.record_number == 0xFFFF) {
    f.verdict = Verdict::kProblem;
    f.detail = "gives no user record number: the door stops (entry 2)";
  }
  out->push_back(f);
  return true;
}

// Each drive letter the configuration and the drop file use, and whether
// it is mapped.
void check_drives(bool have_drop, Findings* out) {
  std::map<char, std::string> users;  // drive -> what uses it
  auto note = [&](const std::string& who, const std::string& value) {
    const char d = dos_drive(value);
    if (d == 0) return;
    std::string& list = users[d];
    list += (list.empty() ? "" : ", ") + who;
  };
  for (auto [s, name] : {std::pair{session::kWorkDir, "WORKDIR"},
                         {session::kLocalDir, "LOCALDIR"},
                         {session::kLog, "LOG"},
                         {session::kWelcome, "WELCOME"},
                         {session::kNews, "NEWS"},
                         {session::kGoodbye, "GOODBYE"}}) {
    note(name, session::setting(s));
  }
  if (have_drop) {
    note("DOOR.SYS line 33", doorio::session().main_dir);
    note("DOOR.SYS line 34", doorio::session().gen_dir);
  }
  for (const auto& [drive, who] : users) {
    const std::string var = std::string("PELORIN_DRIVE_") + drive;
    const std::string root = host::env(var.c_str());
    Finding f;
    f.subject = var;
    f.door_path = std::string(1, drive) + ":";
    f.disk_path = root;
    if (root.empty()) {
      f.verdict = Verdict::kProblem;
      f.detail = "not set; drive " + f.door_path + " is used by " + who;
    } else if (!host::is_directory(root)) {
      f.verdict = Verdict::kProblem;
      f.detail = "names no directory; drive " + f.door_path + " is used by " + who;
    } else {
      f.detail = "drive " + f.door_path + " is used by " + who;
    }
    out->push_back(f);
  }
}

struct BoardFacts {
  int conference_records = -1;  // -1: SFMCONF.DAT not read
};

void check_board(BoardFacts* facts, Findings* out) {
  spitfire::ConferenceTable& t = spitfire::conferences();
  const doorio::DoorSession& s = doorio::session();
  const spitfire::BoardDirs dirs{s.gen_dir, s.main_dir};

  const std::string node_name = spitfire::gen_file(dirs, "SFNODE.DAT");
  Finding node = readable_file("SFNODE.DAT", node_name, "the door cannot load the board (entry 39)");
  bool have_node = false;
  if (node.verdict == Verdict::kOk) {
    host::File f;
    uint8_t rec[spitfire::kNodeRecordRead];
    if (f.open(node_name, host::OpenMode::kRead) && f.read(rec, sizeof rec) == sizeof rec) {
      const spitfire::NodeRecord r = spitfire::decode_node(rec);
      t.message_base_prefix = r.message_dir + "SFMSG";
      t.bulletin_dir = r.bulletin_dir;
      node.detail = "readable, message bases in " + r.message_dir;
      have_node = true;
    } else {
      node.verdict = Verdict::kProblem;
      node.detail = "shorter than 130 bytes: the door cannot load the board (entry 39)";
    }
  }
  out->push_back(node);

  Finding system = readable_file("SFSYSTEM.DAT", spitfire::main_file(dirs, "SFSYSTEM.DAT"), "the door stops (entry 0)");
  if (system.verdict == Verdict::kOk) {
    std::string data;
    host::read_file(system.disk_path, &data);
    if (data.size() < spitfire::kSysopLevelOffset + 2) {
      system.verdict = Verdict::kProblem;
      system.detail = "too short to hold the sysop's level: the door stops (entry 0)";
    }
  }
  out->push_back(system);

  const std::string conf_name = spitfire::gen_file(dirs, "SFMCONF.DAT");
  Finding conf = readable_file("SFMCONF.DAT", conf_name, "the door cannot load the board (entry 39)");
  std::vector<spitfire::ConferenceRecord> records;
  if (conf.verdict == Verdict::kOk) {
    std::string data;
    host::read_file(conf.disk_path, &data);
    for (size_t at = 0;
         at + spitfire::kConferenceRecordSize <= data.size() && records.size() < spitfire::kMaxConferences;
         at += spitfire::kConferenceRecordSize) {
      records.push_back(spitfire::decode_conference(reinterpret_cast<const uint8_t*>(data.data() + at)));
    }
    facts->conference_records = static_cast<int>(records.size());
    conf.detail = "readable, " + std::to_string(records.size()) + " conferences";
  }
  out->push_back(conf);

  Finding users = readable_file("SFUSERS.DAT", spitfire::main_file(dirs, "SFUSERS.DAT"), "the door stops (entry 3)");
  if (users.verdict == Verdict::kOk && s.record_number != 0xFFFF) {
    std::string data;
    host::read_file(users.disk_path, &data);
    const size_t at = static_cast<size_t>(s.record_number) * spitfire::kUserRecordSize;
    std::string name;
    if (at + spitfire::kUserRecordSize <= data.size())
      name = spitfire::decode_user_name(reinterpret_cast<const uint8_t*>(data.data() + at));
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

  if (!have_node) return;
  for (size_t k = 0; k < records.size(); ++k) {
    if (records[k].name.empty()) continue;
    const int n = static_cast<int>(k) + 1;
    const std::string base = spitfire::base_name(t, n);
    std::string missing;
    for (const char* ext : {".DAT", ".PTR", ".IDX"}) {
      if (!host::file_exists(base + ext)) missing += (missing.empty() ? "" : " ") + std::string(ext);
    }
    Finding f = make(Verdict::kOk, "conference " + std::to_string(n) + " (" + records[k].name + ")", base + ".PTR",
                     "message base found");
    if (!missing.empty()) {
      f.verdict = Verdict::kProblem;
      f.detail = "message base incomplete, missing " + missing;
    }
    out->push_back(f);
  }
}

// A directory the door writes into.
Finding writable_dir(const std::string& subject, const std::string& value, bool door_makes_it) {
  Finding f = make(Verdict::kOk, subject, value, "present, writable");
  if (f.disk_path.empty()) {
    f.verdict = Verdict::kProblem;
    f.detail = unresolved_reason(value);
  } else if (host::is_directory(f.disk_path)) {
    if (!host::is_writable_directory(f.disk_path)) {
      f.verdict = Verdict::kProblem;
      f.detail = "present but not writable";
    }
  } else if (door_makes_it) {
    std::string parent = f.disk_path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    parent = parent.substr(0, parent.rfind('/') + 1);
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

void check_directories(Findings* out) {
  if (session::setting(session::kWorkDir)[0]) {
    out->push_back(writable_dir("WORKDIR", session::setting(session::kWorkDir), true));
  } else {
    Finding f = writable_dir("WORKDIR", session::run_state().home_dir, false);
    f.subject = "WORKDIR (unset: a TMPn.$$$ below the door's directory)";
    out->push_back(f);
  }
  Finding local = writable_dir("LOCALDIR", session::setting(session::kLocalDir), false);
  if (local.verdict == Verdict::kProblem) local.detail += "; local and Auto-Pilot transfers fail";
  out->push_back(local);
}

// The program of a command line, found as the door will look for it.
Finding program(const std::string& subject, const std::string& command) {
  const std::vector<std::string> words = session::split_command(command);
  Finding f;
  f.subject = subject;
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

void check_programs(Findings* out) {
  for (int n = 1; n <= 3; ++n) {
    if (session::packer_name(n)[0] == '\0') continue;
    const std::string key = "PACK" + std::to_string(n);
    out->push_back(program(key + "QWK", session::packer_pack_command(n)));
    out->push_back(program(key + "REP", session::packer_unpack_command(n)));
  }
  if (session::setting(session::kAfter)[0]) out->push_back(program("AFTER", session::setting(session::kAfter)));

  const std::string list = session::home_file("PELXFER.DAT");
  Finding f = readable_file("protocol list", list, "callers get no protocol (entry 33)");
  std::vector<transfer::ProtocolGroup> groups;
  if (f.verdict == Verdict::kOk) transfer::read_protocol_groups(list, &groups);
  if (f.verdict == Verdict::kOk) f.detail = "readable, " + std::to_string(groups.size()) + " protocols";
  out->push_back(f);
  for (const transfer::ProtocolGroup& g : groups) {
    const std::string name = "protocol \"" + g.menu + "\"";
    if (g.lines < 3 || g.ends_file) {
      Finding bad = make(Verdict::kProblem, name, list,
                         g.lines < 3 ? "incomplete: a menu line, a send and a receive command are wanted"
                                     : "its last line has no line end: the door does not offer it");
      out->push_back(bad);
      if (g.lines < 3) continue;
    }
    out->push_back(program(name + " send", g.download));
    out->push_back(program(name + " receive", g.upload));
  }
}

void check_screens(Findings* out) {
  for (auto [s, name] :
       {std::pair{session::kWelcome, "WELCOME"}, {session::kNews, "NEWS"}, {session::kGoodbye, "GOODBYE"}}) {
    const std::string value = session::setting(s);
    if (value.empty()) continue;
    Finding f = make(Verdict::kOk, name, value, "present");
    if (f.disk_path.empty()) {
      f.verdict = Verdict::kProblem;
      f.detail = unresolved_reason(value);
    } else if (!host::file_exists(f.disk_path)) {
      // Left at its default, the setting names no screen the sysop chose.
      f.verdict = value == name ? Verdict::kNote : Verdict::kProblem;
      f.detail = "missing: packets go without it";
    }
    out->push_back(f);
  }
}

void check_short_names(const BoardFacts& facts, Findings* out) {
  const std::string list = session::home_file("CONFLIST.PEL");
  Finding f = make(Verdict::kOk, "CONFLIST.PEL", list, "");
  host::File file;
  if (!file.open(list, host::OpenMode::kRead)) {
    f.verdict = Verdict::kProblem;
    f.detail = host::file_exists(list) ? "cannot be read (entry 1)"
                                       : "missing: callers see the long names (run areatag to make it)";
    out->push_back(f);
    return;
  }
  char line[spitfire::kShortNameLine];
  int count = 0;
  Findings long_names;
  while (session::read_text_line(line, sizeof line, file)) {
    ++count;
    if (std::strlen(line) <= static_cast<size_t>(spitfire::kShortNameChars)) continue;
    long_names.push_back(make(Verdict::kProblem, "CONFLIST.PEL line " + std::to_string(count), list,
                              "\"" + std::string(line) + "\" is longer than 12 characters; the door uses \"" +
                                  std::string(line, spitfire::kShortNameChars) + "\""));
  }
  f.detail = "readable, " + std::to_string(count) + " names";
  if (facts.conference_records >= 0 && count != facts.conference_records) {
    f.verdict = Verdict::kNote;
    f.detail += " for " + std::to_string(facts.conference_records) + " conferences" +
                (count < facts.conference_records ? ": the rest show their long names cut to 12" : "");
  }
  out->push_back(f);
  out->insert(out->end(), long_names.begin(), long_names.end());
}

}  // namespace

CheckRequest parse_check_arguments(int count, const char* const* args) {
  CheckRequest r;
  if (count == 1 && upper(args[0]).find(".CNF") != std::string::npos) {
    r.config_path = upper(args[0]);
    return r;
  }
  CommandLine line;
  if (!parse_command_line(count, args, &line)) return r;
  r.drop_path = line.drop_path;
  r.config_path = line.config_path;
  return r;
}

std::vector<Finding> check_setup(const CheckRequest& request) {
  session::set_home_dir();

  Findings out;
  check_config(request, &out);
  check_text_table(&out);
  const bool have_drop = check_drop_file(request, &out);
  check_drives(have_drop, &out);
  BoardFacts facts;
  if (have_drop) check_board(&facts, &out);
  check_directories(&out);
  check_programs(&out);
  check_screens(&out);
  check_short_names(facts, &out);
  return out;
}

std::string format_finding(const Finding& f) {
  std::string line = f.verdict == Verdict::kOk ? "ok       " : f.verdict == Verdict::kNote ? "note     " : "PROBLEM  ";
  line += f.subject;
  if (!f.door_path.empty() || !f.disk_path.empty()) {
    line += ": ";
    if (!f.door_path.empty() && f.door_path != f.disk_path) line += f.door_path + " -> ";
    line += f.disk_path.empty() ? std::string("(not found)") : f.disk_path;
  }
  if (!f.detail.empty()) line += ": " + f.detail;
  return line;
}

int check_exit_code(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    if (f.verdict == Verdict::kProblem) return 1;
  }
  return 0;
}

}  // namespace door
