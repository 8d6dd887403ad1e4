// Drop files: the kind by name, the common text reader and the readers of
// each kind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/doorio.h"

namespace doorio {

constexpr size_t kDropBufferSize = 4098;
constexpr size_t kDropReadMax = 4095;

// The kind by a plain substring test of the upper-cased path, in the order
// PCBOARD, CALLINFO.BBS, DORINFO, DOOR.SYS, GENERIC.SYS; kNone when none.
// For DORINFO, *node_digit gets the character after the match (or 0).
DropKind drop_kind_for_path(std::string_view path, char* node_digit);

// The lines of a text drop file: CR LF (or a bare LF) ends a line, the text
// ends at the first Ctrl-Z. line_ends counts the line ends seen.
struct DropLines {
  std::vector<std::string> lines;
  int line_ends = 0;
  // Line n (1-based); empty when the file is shorter.
  const std::string& line(int n) const;
};
DropLines split_drop_text(std::string_view data);

// Reads a text drop file: kOpened, or kCannotOpen / kUnusable (a read of
// one byte).
OpenResult read_drop_text(const std::string& path, DropLines* out);

// Why a DOOR.SYS cannot be used, empty when it can: no lines at all, no
// caller name, or a name or directory longer than its field (a cut one
// would name another caller or another directory).
std::string door_sys_refusal(const DropLines& lines);

// Fill the session from the lines of each text kind. node_digit is the
// character after "DORINFO" in the path (0 when none).
void read_door_sys(const DropLines& lines, DoorSession& s);
void read_dorinfo(const DropLines& lines, char node_digit, DoorSession& s);
void read_callinfo(const DropLines& lines, DoorSession& s);
void read_generic_sys(const DropLines& lines, DoorSession& s);

// The PCBOARD.SYS image (160 bytes) that door_close writes back; the time
// accounting and the sysop keys store into it.
constexpr size_t kPcboardImageSize = 160;
uint8_t* pcboard_image();
void pcboard_store_word(size_t offset, int16_t value);

// Opens PCBOARD.SYS deny-all, reads the image and fills the session; the
// file stays open for the write-back. kOpened, kCannotOpen or kUnusable.
OpenResult read_pcboard_sys(const std::string& path, DoorSession& s);
// Fills the session from an image of kPcboardImageSize bytes: kOpened, or
// kUnusable for a blank name.
OpenResult read_pcboard_image(const uint8_t* image, DoorSession& s);
// The older layout's minutes: time_limit less the minutes since call_time.
void pcboard_old_minutes(DoorSession& s);
// door_close: banks the adjustment, stores it and writes the image back.
void pcboard_write_back(DoorSession& s);
// Closes a held PCBOARD.SYS without writing it (door_open failed).
void pcboard_release();
bool pcboard_is_held();
// The integer part of a Microsoft Binary Format single (4 bytes).
int32_t mbf_single_to_int(const uint8_t* bytes);

// Reading rules shared by the readers.
void copy_field(char* field, size_t width, std::string_view line);
uint16_t yes_no_flag(std::string_view line);
// "COMn" or "COMn:": port = the digit minus '0', port_text = the digit.
void read_port_line(std::string_view line, DoorSession& s);
int16_t drop_number(std::string_view text);
// MM-DD-YY into the six characters YYMMDD (no terminator of their own).
void mmddyy_to_yymmdd(std::string_view line, char* field6);

}  // namespace doorio
