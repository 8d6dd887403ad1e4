/*
 * Lays out a door installation in a temporary directory and builds the arguments, environment and
 * working directory for running the door there. A DoorHome creates its directory tree when
 * constructed, and its write methods then fill that tree with binary records, text tables and a
 * DOOR.SYS at fixed offsets and line positions. The DOS-style paths written into those files use
 * drive M, which env() maps back to the tree's bbs directory, so the two must change together.
 * Locations of built programs and source data come from environment variables, and an unset
 * variable gives an empty path.
 */
#include "tests/support/door_fixture.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/record_bytes.h"

namespace tests {
namespace fs = std::filesystem;

namespace {

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string build_path(const std::string& relative) {
  std::string dir = env_or_empty("PELORIN_BUILD_DIR");
  return dir.empty() ? "" : dir + "/" + relative;
}

host::testing::ChildOptions pelorin_options(const std::string& working_dir,
                                            std::vector<std::pair<std::string, std::string>> env,
                                            const std::vector<std::string>& args) {
  host::testing::ChildOptions o;
  o.argv = {build_path("door/pelorin")};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = std::move(env);
  o.working_dir = working_dir;
  return o;
}

std::string local_now(const char* format) {
  time_t t = time(nullptr);
  struct tm tm;
  localtime_r(&t, &tm);
  char b[32];
  // strftime returns 0 when the text and its terminator do not fit, and the buffer's content is
  // then unspecified, so the result is an empty string instead.
  return strftime(b, sizeof b, format, &tm) ? b : "";
}

std::string source_path(const std::string& relative) {
  std::string dir = env_or_empty("PELORIN_SOURCE_DIR");
  return dir.empty() ? "" : dir + "/" + relative;
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  // The error_code overload turns a failed lookup into false instead of an exception.
  return fs::exists(path, ec);
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Binary mode
// keeps CR LF pairs and NUL bytes as they are.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent directories first and replaces any earlier content, so a test can call it
// again to change a file.
void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string door_sys_text(const DoorSys& d) {
  const std::string lines[] = {
      d.com,    // 1
      d.baud,   // 2
      "8",      // 3
      "1",      // 4 node
      "38400",  // 5 port rate
      "Y",
      "N",
      "N",
      "N",                                  // 6-9
      d.name,                               // 10
      d.city,                               // 11
      "217-555-0101",                       // 12
      "217-555-0102",                       // 13
      "SECRET",                             // 14
      std::to_string(d.security),           // 15
      "42",                                 // 16 times on
      "12-01-26",                           // 17 last call
      std::to_string(d.minutes_left * 60),  // 18
      std::to_string(d.minutes_left),       // 19
      d.color ? "GR" : "NG",                // 20
      std::to_string(d.page_length),        // 21
      "N",
      "1",
      "1",                       // 22-24
      "12-31-99",                // 25 expiry
      std::to_string(d.record),  // 26
      "Z",                       // 27
      "3",
      "7",
      "0",
      "9999",      // 28-31
      "01-01-70",  // 32
      d.main_dir,  // 33
      d.gen_dir,   // 34
      "SYSOP",
      "",                  // 35-36
      "04:30",             // 37 event time
      "Y",                 // 38
      d.ansi ? "Y" : "N",  // 39
      "Y",
      "7",                            // 40-41
      std::to_string(d.time_credit),  // 42
      "12-01-26",                     // 43
      "10:00",                        // 44
      "09:00",                        // 45
      "99",
      "0",  // 46-47
      "100",
      "200",  // 48-49
      "",
      "1",
      "0",  // 50-52
  };
  std::string text;
  // Blank entries still get their CR LF, which keeps the lines after them at the right number.
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

DoorHome::DoorHome() {
  // MSGS and BLT are spelled as in the M: paths that write_board stores, which matters on a
  // case-sensitive file system.
  for (const auto& d : {home(), main_dir(), gen_dir(), local_dir(), root() + "bbs/MSGS/", root() + "bbs/BLT/"})
    fs::create_directories(d);
}

// Copies only the regular files directly in the data folder, replacing files of the same name.
// With no source directory set the path is empty, the iterator starts at its end, and nothing is
// copied.
void DoorHome::install_data_files() {
  std::string data = source_path("data");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(data, ec)) {
    if (!entry.is_regular_file()) continue;
    fs::copy_file(entry.path(), home() + entry.path().filename().string(), fs::copy_options::overwrite_existing, ec);
  }
}

void DoorHome::write_home(const std::string& name, const std::string& bytes) const { write_file(home() + name, bytes); }

std::string DoorHome::read_home(const std::string& name) const { return read_file(home() + name); }

void DoorHome::write_numbered_text_table(const std::vector<std::pair<int, std::string>>& overrides) const {
  std::string text;
  for (int n = 0; n < 60; ++n) {
    std::string line = "TEXT" + std::to_string(n);
    // The scan does not stop at a match, so the last override for a number wins. Numbers outside 0
    // to 59 have no effect.
    for (const auto& o : overrides)
      if (o.first == n) line = o.second;
    text += line + "\r\n";
  }
  write_home("PELTEXT.DAT", text);
}

// Every record starts as zero bytes and only the listed fields are set. Offsets count from 0, and
// record sizes must stay exact because records follow each other without separators.
void DoorHome::write_board(const BoardSpec& board) const {
  std::string node(130, '\0');
  put_text(node, 47, "M:\\BLT\\", 28);
  put_text(node, 105, "M:\\MSGS\\", 24);
  write_file(gen_dir() + "SFNODE.DAT", node);

  std::string system(64, '\0');
  put16(system, 15, board.sysop_level);
  write_file(main_dir() + "SFSYSTEM.DAT", system);

  std::string users;
  // A user's place in the list is the record number. With the default board JOHN CALLER is record
  // 1, starting at byte 315, which agrees with the default DoorSys::record.
  for (const auto& name : board.users) {
    std::string record(315, '\0');
    put_text(record, 0, name, 30);
    users += record;
  }
  write_file(main_dir() + "SFUSERS.DAT", users);

  std::string conferences;
  for (const auto& c : board.conferences) {
    std::string record(128, '\0');
    put16(record, 0, c.level);
    put_text(record, 3, c.name, 40);
    record[44] = static_cast<char>(c.access_kind);
    record[45] = 1;
    conferences += record;
  }
  write_file(gen_dir() + "SFMCONF.DAT", conferences);
}

bool DoorHome::make_sample_board(const std::vector<std::string>& extra_args) const {
  std::string tool = build_path("tools/sampleboard/sampleboard");
  // An unset build directory and a tool that was not built both end here. A tool that runs but
  // exits with a nonzero code also gives false.
  if (tool.empty() || !file_exists(tool)) return false;
  std::vector<std::string> argv = {tool, root() + "bbs"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  auto result = host::testing::run_program_capture(argv);
  return result.exit_code == 0;
}

// Works on its own copy, so filling in the directories leaves the caller's DoorSys alone.
// Directories a test has set are kept.
void DoorHome::write_door_sys(DoorSys d) const {
  if (d.main_dir.empty()) d.main_dir = main_dir();
  if (d.gen_dir.empty()) d.gen_dir = gen_dir();
  write_file(door_sys_path(), door_sys_text(d));
}

std::vector<std::pair<std::string, std::string>> DoorHome::env() const {
  return {
      {"PELORIN_COM1", "stdio"},
      {"PELORIN_CONSOLE", "none"},
      {"PELORIN_DRIVE_M", root() + "bbs"},
      {"PELORIN_DRIVE_C", root()},
  };
}

host::testing::ChildOptions DoorHome::door_options(const std::vector<std::string>& args) const {
  return pelorin_options(home(), env(), args);
}

std::vector<std::string> DoorHome::user_records() const {
  std::string bytes = read_home("USERS.PEL");
  std::vector<std::string> records;
  // Takes whole records only: a 300-byte file gives two, and the last 44 bytes are ignored. A
  // missing file gives an empty list.
  for (size_t at = 0; at + 128 <= bytes.size(); at += 128) records.push_back(bytes.substr(at, 128));
  return records;
}

std::string user_record(const std::string& name, uint8_t option_d) {
  std::string r(128, '\0');
  // Stops at 29 characters so that byte 29 stays NUL and ends the name. The ten stamp characters
  // then fill bytes 30 to 39.
  for (size_t i = 0; i < name.size() && i < 29; ++i) r[i] = name[i];
  const std::string stamp = "2612011000";  // YYMMDD HHMM
  for (size_t i = 0; i < stamp.size(); ++i) r[30 + i] = stamp[i];
  r[104] = ' ';
  r[105] = '1';
  r[106] = r[107] = r[108] = 1;
  // The conference limit, which the mail tests' caller_record sets to 0.
  put16(r, 118, 200);
  r[120] = static_cast<char>(option_d);
  return r;
}

std::string strip_ansi(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only sequences opening with ESC and "[" are removed; an ESC followed by something else stays
    // in the output.
    if (s[i] == '\033' && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && !((s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= 'a' && s[j] <= 'z'))) ++j;
      // Leaves i on the final letter, and the loop's own step moves past it. In "\033[1;33mMENU"
      // that is index 6, so copying resumes at "M". A sequence cut off by the end of the text is
      // dropped.
      i = j;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace tests
