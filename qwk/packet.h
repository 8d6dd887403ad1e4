// The rest of the packet: CONTROL.DAT, DOOR.ID, NETFLAGS.DAT, the screens,
// and the archiver run that makes WorkDir BBSID.QWK.
#pragma once
#include <functional>
#include <string>

#include "host/status.h"
#include "qwk/packet_call.h"

namespace qwk {

// The session's clock as the caller block reads it: the minutes left and
// used, then the time and date brought up to now by reading them.
struct CallerClock {
  int time_left = 0;
  int time_used = 0;
  std::string now_time;  // HH:MM:SS
  std::string today;     // MM/DD/YY
};

// The caller as the drop file gives them, for CONTROL.DAT; texts as stored.
struct PacketCaller {
  std::string user_name, first_name, city, data_phone, home_phone, security_text;
  std::string expiry_date;     // YYMMDD
  std::string last_call_date;  // YYMMDD
  std::string last_call_time;  // HH:MM
  std::string uploads, downloads, upload_k, download_k, daily_k;
  std::string now_time;  // HH:MM:SS, as the session last read the clock
  std::string today;     // MM/DD/YY, likewise
  int page_length = 0;
  int times_on = 0;
  int time_limit = 0;
  // Read only when the caller block is written (reading moves the session's clock).
  std::function<CallerClock()> clock;
};

// The CONTROL.DAT lines (CR LF ended) for a packet of message_count messages.
std::string control_text(const PacketCall& call, const PacketCaller& caller, int message_count);

// Writes WorkDir CONTROL.DAT for a packet of message_count messages. When it
// cannot be created or written, text 1 has been reported and the packet
// cannot be built: the status names the file, the reason and entry 1.
host::Status write_control(const PacketCall& call, const PacketCaller& caller, int message_count);

// Adds DOOR.ID, NETFLAGS.DAT and the screens, runs the caller's packing
// command, and reports whether it made WorkDir BBSID.QWK. False, with text
// 36 reported and no archive left, when MESSAGES.DAT, CONTROL.DAT or the
// pointer file BBSID.PNT is missing (nothing is run then), or when the
// packer did not run, ended with a nonzero code or made no archive.
bool assemble_packet(const PacketCall& call);

}  // namespace qwk
