// The pointer file WorkDir BBSID.PNT: one signed 32-bit little-endian
// last-read number per conference of the table, conference 1 first, 0 for a
// conference the caller may not read. No header.
#pragma once

#include "records/config.h"
#include "records/run_state.h"
#include "spitfire/conference_table.h"

namespace dialogs {

// Writes the present last_read values of table into run's WorkDir, named
// after config's BBSID. False when the file cannot be created or written
// whole (text 6 reported, no file left).
bool write_pointer_file(const spitfire::ConferenceTable& table, const records::DoorConfig& config,
                        const records::RunState& run);

// Takes a received pointer file: reloads every conference's pointers, takes
// the readable conferences' values brought into their message ranges, and
// stores them with save_all_pointers (text 7 when it cannot be opened).
void read_pointer_file(spitfire::ConferenceTable& table, const records::DoorConfig& config,
                       const records::RunState& run);

}  // namespace dialogs
