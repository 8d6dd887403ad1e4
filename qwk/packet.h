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
// command, and reports whether it made WorkDir BBSID.QWK. False, with text
// 36 reported and no archive left, when MESSAGES.DAT, CONTROL.DAT or the
// pointer file BBSID.PNT is missing (nothing is run then), or when the
// packer did not run, ended with a nonzero code or made no archive.
bool assemble_packet();

}  // namespace qwk
