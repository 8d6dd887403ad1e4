// The rest of the packet: CONTROL.DAT, DOOR.ID, NETFLAGS.DAT, the screens,
// and the archiver run that makes WorkDir BBSID.QWK.
#pragma once
#include <string>

namespace qwk {

// The CONTROL.DAT lines (CR LF ended) for a packet of message_count messages.
std::string control_text(int message_count);

// Writes WorkDir CONTROL.DAT for a packet of message_count messages
// (fatal when it cannot be created).
void write_control(int message_count);

// Adds DOOR.ID, NETFLAGS.DAT and the screens, runs the caller's packing
// command, and reports whether WorkDir BBSID.QWK exists afterwards (text
// 36 is reported when it does not).
bool assemble_packet();

}  // namespace qwk
