// The packet's extras before the scan table: the new-files list and the new
// bulletins, as the caller's settings ask, each with its progress shown on
// the call's view while it runs.
#pragma once
#include "qwk/packet_call.h"

namespace qwk {

void add_new_files_and_bulletins(const PacketCall& call);

}  // namespace qwk
