// The packet's extras before the scan table: the new-files list and the new
// bulletins, as the caller's settings ask, each with its progress text on
// the caller's screen while it runs.
#pragma once

namespace qwk {

void add_new_files_and_bulletins();

}  // namespace qwk
