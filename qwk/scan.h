// The message scan: picks the caller's new messages from every selected
// conference and writes them into WorkDir MESSAGES.DAT, with the index files.
#pragma once
#include <cstdint>

namespace qwk {

// Runs the whole scan with the packet-settings summary and the scan table.
// Returns the number of messages put into the packet, or -1 when the scan
// was aborted (space bar, write failure, session ending) or the caller has
// no download protocol. Sets new_pointer of every conference it finished.
int scan_messages();

// Messages addressed to the caller in the last scan.
int your_total();

// Hook for the new-files and bulletin step, run between the summary and the
// scan table. Off (nullptr) by default; whoever builds that step installs it.
using ExtrasStep = void (*)();
void set_extras_step(ExtrasStep step);

}  // namespace qwk
