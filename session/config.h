// The door's configuration (PELORIN.CNF): two tables of fixed-size fields,
// read once at start-up and read-only afterwards.
#pragma once
#include <string>
#include <vector>

#include "host/status.h"

namespace session {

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

DoorConfig& config();
// The value of a setting as a NUL-terminated text; "" when unset.
const char* setting(Setting s);
const char* setting(const DoorConfig& c, Setting s);
const char* packer_name(int format);
const char* packer_pack_command(int format);
const char* packer_unpack_command(int format);
// The same of a configuration handed down rather than the door's own.
const char* packer_name(const DoorConfig& c, int format);
const char* packer_unpack_command(const DoorConfig& c, int format);
// Whether FORCED lists conference n: comma-separated decimal numbers, blanks
// before each allowed (as the reply fields read numbers).
bool forced_conference(int n);

// Reads the file at path. When it cannot be opened, entry 28 is reported and
// the failure (the path, the system's reason, entry 28) returned.
[[nodiscard]] host::Status read_config(const std::string& path);
// Fills the defaults only (tests, and read_config's first step).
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

}  // namespace session
