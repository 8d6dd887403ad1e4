// The message scan: picks the caller's new messages from every selected
// conference and writes them into WorkDir MESSAGES.DAT, with the index files.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/status.h"
#include "qwk/scan_view.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"

namespace qwk {

// What the scan needs of the caller and the run, gathered once by the
// command that asks for a packet.
struct ScanSettings {
  std::string caller_name;             // user_name of the session
  std::string work_dir;                // ending in "/"
  std::string protocol_name = "None";  // shown in the summary
  bool has_download_command = false;   // the caller's protocol can send
  bool local_call = false;             // no line: the packet is copied, no protocol needed
  bool network_user = false;           // gets the network banner
  bool include_own = true;
  bool with_index = true;           // nnn.NDX and PERSONAL.NDX are written
  bool long_fields = false;         // extended packet: names and subjects past 25 whole in the text
  uint16_t max_per_packet = 0;      // 0: unlimited
  uint16_t max_per_conference = 0;  // 0: unlimited
  char last_packet_date[6] = {};    // YYMMDD
  std::array<uint8_t, spitfire::kMaxConferences + 1> scan_mode = {};  // by conference number
  // The new-files and bulletin step, run between the summary and the scan
  // table; none when empty.
  std::function<void()> extras;
};

// The settings of the caller's records (caller_name: the session's
// user_name; local_call: no line). The protocol, its commands and the
// extras step belong to the caller of the scan, which fills them in.
ScanSettings scan_settings(const records::RunState& run, std::string_view caller_name, bool local_call,
                           const records::UserSettings& user, const records::UserState& state);

struct ScanResult {
  // Messages put into the packet, or -1 when the scan was aborted (space
  // bar, write failure, session ending) or the caller has no download
  // protocol.
  int count = 0;
  int yours = 0;  // of them addressed to the caller
  // Why the packet could not be built at all: the file, the system's reason
  // and the text-table entry already reported (kTextOutOfMemory for the
  // text buffers, which have no file). The run cannot go on.
  host::Status status;

  bool failed() const { return !status.ok(); }
};

// Runs the whole scan over the conference table, showing the
// packet-settings summary and the scan table on view; the view's abort key
// and stop check end it early. Sets new_pointer of every conference it
// finished. After a failure nothing more is shown and MESSAGES.DAT is left
// as it is.
ScanResult scan_messages(const ScanSettings& settings, spitfire::ConferenceTable& table, ScanView& view);

}  // namespace qwk
