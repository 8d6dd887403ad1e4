// The door's run from the command line to the exit code: start-up, the
// command loop or Auto-Pilot, and shut-down; with the goodbye sequence and
// the exit handler.
#pragma once

#include "door/call.h"
#include "doorio/doorio.h"
#include "records/config.h"
#include "records/run_state.h"

namespace door {

// The whole run for one caller. args are the arguments after the program
// name. Returns the exit code for the BBS (fatal errors exit directly).
int run_door(int count, const char* const* args);

// The ten-second countdown that ends with hanging up. Returns with the
// session still running (the caller pressed a key other than Esc) or with
// its ending set. config's HANGUP, when set, goes to the modem after the
// hang-up; run records the farewell shown.
void say_goodbye(doorio::DoorSession& session, const records::DoorConfig& config, records::RunState& run);

// Once the configuration is read, log lines go to its LOG file when it
// names one; before, and without one, to the caller log.
void use_configured_log(const records::DoorConfig& config);

// Registered with atexit once the door is open: closes the live call's
// door if no other path did.
void close_door_at_exit();

// Clears the net_flags of call's conferences and, for a network member,
// fills them from the NETLIST files of the caller's networks (printing
// "Network Access: ..."). Forces expert mode on for such a caller, whose
// first prompt then comes without the menu: true for him.
bool load_network_access(const Call& call);

}  // namespace door
