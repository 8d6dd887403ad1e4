// The rest of the packet: CONTROL.DAT, DOOR.ID, NETFLAGS.DAT, the screens,
// and the archiver run that makes WorkDir BBSID.QWK.
#pragma once
#include <string>

namespace qwk {

// The CONTROL.DAT lines (CR LF ended) for a packet of message_count messages.
std::string control_text(int message_count);

struct ControlResult {
  bool written = true;
  int error = 0;  // the system error when it was not, 0 when unknown
};

// Writes WorkDir CONTROL.DAT for a packet of message_count messages. When it
// cannot be created or written, text 1 has been reported and the packet
// cannot be built.
ControlResult write_control(int message_count);

// Adds DOOR.ID, NETFLAGS.DAT and the screens, runs the caller's packing
// command, and reports whether WorkDir BBSID.QWK exists afterwards (text
// 36 is reported when it does not).
bool assemble_packet();

}  // namespace qwk
