// Auto-Pilot: the exchange run unattended from a BBS event, with packets
// copied to and from LOCALDIR.
#pragma once

#include "door/call.h"

namespace door {

// Takes a waiting reply packet, then leaves a fresh packet in LOCALDIR.
void auto_pilot(const Call& call);

}  // namespace door
