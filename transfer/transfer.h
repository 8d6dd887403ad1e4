// The protocol list (PELXFER.DAT), the caller's protocol, command-line
// macros and the packet transfer itself: an external protocol program on the
// caller's line, or a copy to or from a local directory in local mode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "host/screen.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"

namespace transfer {

constexpr int kProtocolNameSize = 40;  // 39 characters and the NUL
constexpr int kCommandSize = 80;       // 79 characters and the NUL
constexpr int kListLineSize = 80;      // room for 79 characters per list line
constexpr int kMaxArguments = 10;      // arguments after the program name

// What belongs to the caller's protocol (UserSettings::protocol_key), kept
// for the whole session. protocol_name is "None" when there is no protocol.
struct ProtocolState {
  char protocol_name[kProtocolNameSize] = "None";
  char download_command[kCommandSize] = {};
  char upload_command[kCommandSize] = {};
};

enum class Direction { kReceive, kSend };

// What a transfer came to; everything but kTransferred was told the caller.
enum class TransferResult {
  kTransferred,
  kNotEnoughTime,  // refused before anything ran
  kCancelled,      // the local caller took it back (Del, N, or the call ended)
  kFailed,         // the protocol or the copy failed, or there was no packet
};

// What a transfer reads of the call. The session is the live one: a local
// copy's dialog watches its ending and ext_key change while it waits.
struct TransferCall {
  const doorio::DoorSession& session;  // rates, port, local_mode, minutes left
  const records::DoorConfig& config;   // BBSID, SPEED, LOCALDIR
  const records::RunState& run;        // HomeDir, WorkDir, multi_node, event_mode
  const ProtocolState& protocol;       // the caller's protocol and its commands
  host::Screen& screen;                // the sysop's, whose caller window a protocol may draw over
};

// Sends or receives WorkDir + BBSID + extension (".QWK", ".REP" or ".PNT").
[[nodiscard]] TransferResult transfer_packet(const TransferCall& call, Direction direction, const char* extension);

// The protocol list is read from run's HomeDir through a copy in its WorkDir.
// The protocol menu of the configuration dialog: sets protocol_key, the
// name and both commands.
void select_protocol(const records::RunState& run, records::UserSettings& settings, ProtocolState& protocol);
// Sets protocol_name from the list; clears protocol_key when the key is not
// listed.
void load_protocol_name(const records::RunState& run, records::UserSettings& settings, ProtocolState& protocol);
// Sets both commands from the list; clears protocol_key when the key is not
// listed. Changes nothing when the list cannot be read.
void load_protocol_commands(const records::RunState& run, records::UserSettings& settings, ProtocolState& protocol);

// The values a command line's macros stand for: %B%, %P%, %F% and %D%
// (work_dir keeps its trailing "/"; %D% drops it).
struct MacroValues {
  std::string rate;
  std::string port;
  std::string file;
  std::string work_dir;
};

// Replaces the first "%B%", "%P%", "%F%" and "%D%" (in that order) of the
// command with the rate, the port, the file name and WorkDir without its
// trailing "/". Replaced text is never searched again for macros.
void expand_macros(std::string* command, const MacroValues& values);

// The argument list of a protocol command: the command split at blanks, then
// each macro expanded inside its own word, so a replacement (a file name
// holding blanks, a rate from the drop file) always stays one argument and
// is never read as anything but data. Empty when the command has no words
// or more than kMaxArguments arguments.
std::vector<std::string> command_arguments(const std::string& command, const MacroValues& values);

// The rate text for %B%: dte_text when SPEED is "DTE" (any case), else baud_text.
std::string macro_rate(const doorio::DoorSession& caller, const records::DoorConfig& config);

// The transfer time in tenths of a minute for size bytes at the rate of
// baud_text ("2400"), 0 when the rate is not a number; and its display
// ("7.3", ".5").
int32_t transfer_tenths(int32_t size, const char* baud_text);
std::string tenths_text(int32_t tenths);

// Length of the file in bytes; 0 with "Unable to check file size.\n" on the
// local screen when it cannot be opened.
int32_t file_size(const std::string& path);

// Judges a typed local-copy directory (DOS or host form); on acceptance it
// may get a "\" appended. 1 accepted, 0 ask again.
int check_local_dir(std::string* dir);

}  // namespace transfer
