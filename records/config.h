// The door's configuration (PELORIN.CNF): two tables of fixed-size fields,
// read once at start-up and read-only afterwards.
#pragma once
#include <string>
#include <vector>

namespace records {

enum Setting {
  kBbsName,
  kBbsCity,
  kBbsPhone,
  kSysopName,
  kPriority,
  kBbsId,
  kWelcome,
  kNews,
  kGoodbye,
  kAddNews,
  kWorkDir,
  kLocalDir,
  kForced,
  kDefault,
  kDupCheck,
  kSpeed,
  kLog,
  kDontPost,
  kNoBye,
  kSwap,
  kHangup,
  kAfter,
  kSettingCount
};

constexpr int kSettingSize = 60;  // 59 characters and the NUL
constexpr int kPackerSize = 50;   // 49 characters and the NUL
constexpr int kPackerCount = 9;

struct DoorConfig {
  char setting[kSettingCount][kSettingSize] = {};
  // Format n (1-3): name at 3(n-1), packing command at 3(n-1)+1,
  // unpacking command at 3(n-1)+2.
  char packer[kPackerCount][kPackerSize] = {};
  bool loaded = false;
};

// The value of a setting as a NUL-terminated text; "" when unset.
const char* setting(const DoorConfig& c, Setting s);
// Packing format n (1-3): its name, packing and unpacking commands; "" for
// another n.
const char* packer_name(const DoorConfig& c, int format);
const char* packer_pack_command(const DoorConfig& c, int format);
const char* packer_unpack_command(const DoorConfig& c, int format);
// Whether FORCED lists conference n: comma-separated decimal numbers, blanks
// before each allowed (as the reply fields read numbers).
bool forced_conference(const DoorConfig& c, int n);

// Fills the defaults only (tests, and the first step of reading a file).
void config_defaults(DoorConfig& c);
// A line of a configuration file that the door would not take whole: longer
// than its 79-character line buffer (the rest is read as a line of its
// own), or a value (one-word settings after their cut) longer than its
// field's room.
struct CutSetting {
  int line = 0;  // 1-based
  std::string keyword;
  size_t line_length = 0;
  size_t value_length = 0;
  size_t room = 0;
  bool long_line = false;
  std::string kept;  // what the field keeps of a value too long for it
};
std::vector<CutSetting> cut_settings(const std::string& text);
// Parses the text of a configuration file into c, over the defaults.
void parse_config_text(DoorConfig& c, const std::string& text);
// One line of a configuration file read as the door's 79-character line
// buffer gives it, applied over what c holds; finish_config ends the
// reading (one-word settings cut, DUPCHECK upper case, loaded set).
void apply_config_line(DoorConfig& c, const char* line);
void finish_config(DoorConfig& c);
// The longest line the door's buffer takes; a longer one is read as several.
constexpr int kConfigLineChars = 79;

}  // namespace records
