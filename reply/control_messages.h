// Control messages: replies addressed to the door that add, drop or reset
// conferences and change the caller's packet settings.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "reply/reply_call.h"

namespace reply {

// True when the 25-byte To field begins with "PELORIN  ", "QMAIL  " or
// "MARKMAIL  " (case-sensitive).
bool is_control_addressee(const uint8_t* to_field);

// One line of a CONFIG message, decoded without side effects.
enum class ConfigVerb { kNone, kDrop, kAdd, kReset, kMaxNumber, kFiles, kBlts };
struct ConfigCommand {
  ConfigVerb verb = ConfigVerb::kNone;
  int16_t number = 0;      // n of DROP/ADD/RESET/MAXNUMBER
  bool has_value = false;  // RESET: a blank followed n
  int32_t value = 0;       // RESET: v
  int toggle = -1;         // FILES/BLTS: 1 ON, 0 OFF, -1 neither
};
// line: the bytes of one line (already upper-cased by the caller of a CONFIG
// text), without its line-end code.
ConfigCommand parse_config_line(std::string_view line);

// Carries out the command of one CONFIG line, if any, and shows its answer.
void run_config_line(const ReplyCall& call, std::string_view line);

// The conference requests of the ADD, DROP and RESET control messages, by
// their rules and with their answers; TODOOR.EXT asks the same.
// ADD: a conference the caller may read gets scan_mode (1-3), or the lower
// bit of its present mode for 0; shown as added. Otherwise nothing.
void request_add(const ReplyCall& call, int c, int scan_mode);
// DROP: refused for a FORCED conference, otherwise both bits cleared.
void request_drop(const ReplyCall& call, int c);
// RESET: the pointer of a conference the caller may read moves back that
// many messages from the newest one, not below the first (back nullopt:
// to the first), is stored, and shown.
void request_reset(const ReplyCall& call, int c, std::optional<int32_t> back);

// Applies a control message's subject (ADD, DROP, RESET; anything else does
// nothing) to conference c (1-255).
void run_control_subject(const ReplyCall& call, const uint8_t* subject_field, int c);

// Carries out a CONFIG message's gathered text (line ends kReplyLineEnd):
// trailing blanks removed, upper-cased, then each line in order.
void run_config_text(const ReplyCall& call, uint8_t* text, int length);

}  // namespace reply
