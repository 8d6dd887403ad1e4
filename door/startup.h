// The door's run from the command line to the exit code: start-up, the
// command loop or Auto-Pilot, and shut-down; with the goodbye sequence and
// the exit handler.
#pragma once

#include "doorio/doorio.h"

namespace door {

// The whole run for one caller. args are the arguments after the program
// name. Returns the exit code for the BBS (fatal errors exit directly).
int run_door(int count, const char* const* args);

// The ten-second countdown that ends with hanging up. Returns with the
// session still running (the caller pressed a key other than Esc) or with
// its ending set.
void say_goodbye(doorio::DoorSession& session);

// Registered with atexit once the door is open: closes it if no other path
// did.
void close_door_at_exit();

// Clears net_flags and, for a network member, fills them from the NETLIST
// files of the caller's networks (printing "Network Access: ..."). Forces
// expert mode on for such a caller.
void load_network_access();

}  // namespace door
