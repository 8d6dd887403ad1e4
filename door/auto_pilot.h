// Auto-Pilot: the exchange run unattended from a BBS event, with packets
// copied to and from LOCALDIR.
#pragma once

namespace door {

// Takes a waiting reply packet, then leaves a fresh packet in LOCALDIR.
void auto_pilot();

}  // namespace door
