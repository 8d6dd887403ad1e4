// libFuzzer target: one line of a CONFIG control message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reply/control_messages.h"

// Traps when a toggle leaves -1 to 1, an unrecognized line yields a number, or a verb other than
// RESET carries a value; libFuzzer reports the trap as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  reply::ConfigCommand cmd = reply::parse_config_line(line);
  bool ok = cmd.toggle >= -1 && cmd.toggle <= 1;
  if (cmd.verb == reply::ConfigVerb::kNone) ok = ok && cmd.number == 0 && !cmd.has_value;
  if (cmd.verb != reply::ConfigVerb::kReset) ok = ok && !cmd.has_value;
  if (!ok) __builtin_trap();
  return 0;
}
