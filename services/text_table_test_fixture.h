// For tests: a text table whose entry n reads "TEXT<n>", so that a test
// can tell which text the door showed.
#pragma once
#include <string>

#include "host/file.h"
#include "services/text_table.h"

namespace services::testing {

// Writes the numbered table as dir + "PELTEXT.DAT" (dir ends in "/") and
// loads it; false when either fails.
[[nodiscard]] inline bool load_numbered_text_table(const std::string& dir) {
  std::string table;
  for (int i = 0; i < records::kTextCount; ++i) table += "TEXT" + std::to_string(i) + "\r\n";
  const std::string path = dir + "PELTEXT.DAT";
  return host::write_file(path, table) && load_text_table_from(path.c_str());
}

}  // namespace services::testing
