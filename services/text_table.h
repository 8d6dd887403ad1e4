// The text table: 60 numbered sysop-editable messages from PELTEXT.DAT.
#pragma once
#include "host/status.h"
#include "records/text_entries.h"  // the entries by name

namespace services {

// Entry n (0-59), "" when the file had fewer lines.
const char* text(int n);
// Reads PELTEXT.DAT from the current directory. When it cannot be read, the
// failure is reported and returned (the path and the system's reason).
[[nodiscard]] host::Status load_text_table();
// Loads from a file path (tests); false when it cannot be opened.
bool load_text_table_from(const char* path);

}  // namespace services
