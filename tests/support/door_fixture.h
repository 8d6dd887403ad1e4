// A door installation for end-to-end runs: the door's home directory with
// the sysop's files, a small Spitfire board, a DOOR.SYS, and the options to
// start the built pelorin on a socket pair or a pty.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/testing/child_session.h"
#include "host/testing/temp_dir.h"

namespace tests {

// $PELORIN_BUILD_DIR + "/" + relative, or "" when the variable is unset.
std::string build_path(const std::string& relative);
std::string source_path(const std::string& relative);
bool file_exists(const std::string& path);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Options to run the built pelorin in working_dir with env and with args
// after the program name.
host::testing::ChildOptions pelorin_options(const std::string& working_dir,
                                            std::vector<std::pair<std::string, std::string>> env,
                                            const std::vector<std::string>& args);
// The local time now, formatted by strftime (at most 31 characters).
std::string local_now(const char* format);
// Today's date as the door stores it in a caller's record: YYMMDD.
inline std::string today_yymmdd() { return local_now("%y%m%d"); }

// The DOOR.SYS lines the door reads; the rest are plausible fillers.
struct DoorSys {
  std::string com = "COM1:";  // "COM0:" is a local session
  std::string baud = "19200";
  std::string name = "JOHN CALLER";
  std::string city = "SPRINGFIELD, IL";
  int security = 20;
  int minutes_left = 60;
  bool color = false;  // line 20 GR, else NG
  bool ansi = false;   // line 39
  int page_length = 23;
  int record = 1;
  std::string main_dir;  // filled by DoorHome
  std::string gen_dir;
  int time_credit = 0;
};
std::string door_sys_text(const DoorSys& d);

struct Conference {
  std::string name;
  int16_t level = 0;
  uint8_t access_kind = 0;  // 1: exact level only
};

// A Spitfire board as far as start-up reads it: SFNODE.DAT, SFSYSTEM.DAT,
// SFUSERS.DAT and SFMCONF.DAT (message bases are not made).
struct BoardSpec {
  std::vector<Conference> conferences = {{"General"}, {"Sysop Talk", 100}};
  std::vector<std::string> users = {"SYSOP", "JOHN CALLER"};  // record 0, 1, ...
  int16_t sysop_level = 100;
};

class DoorHome {
 public:
  DoorHome();
  const std::string& root() const { return dir_.path(); }
  // Directories, each ending in "/".
  std::string home() const { return root() + "home/"; }
  std::string main_dir() const { return root() + "bbs/main/"; }
  std::string gen_dir() const { return root() + "bbs/gen/"; }
  std::string local_dir() const { return root() + "local/"; }
  std::string door_sys_path() const { return gen_dir() + "DOOR.SYS"; }

  // The sysop's files from the source tree's data folder.
  void install_data_files();
  void write_home(const std::string& name, const std::string& bytes) const;
  std::string read_home(const std::string& name) const;
  void write_config(const std::string& text) const { write_home("PELORIN.CNF", text); }
  // A fixed PELTEXT.DAT whose entry n reads "TEXT<n>", so tests know every
  // entry; entries given in overrides replace those lines.
  void write_numbered_text_table(const std::vector<std::pair<int, std::string>>& overrides = {}) const;

  void write_board(const BoardSpec& board) const;
  // Runs the sampleboard tool when it is built; false otherwise.
  bool make_sample_board(const std::vector<std::string>& extra_args = {}) const;
  void write_door_sys(DoorSys d) const;

  // Environment for the door: the line on stdio, no sysop terminal, drive M
  // mapped to the board's message folder.
  std::vector<std::pair<std::string, std::string>> env() const;
  // Options to run pelorin in home() with args after the program name.
  host::testing::ChildOptions door_options(const std::vector<std::string>& args) const;

  // USERS.PEL records.
  std::vector<std::string> user_records() const;

 private:
  host::testing::TempDir dir_;
};

// One 128-byte USERS.PEL record, as a test builds it.
std::string user_record(const std::string& name, uint8_t option_d = 0);

// Output without ANSI escape sequences.
std::string strip_ansi(const std::string& s);

}  // namespace tests
