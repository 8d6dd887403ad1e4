#include "session/text_table.h"

#include <array>
#include <string>

#include "host/file.h"
#include "session/report.h"

namespace session {
namespace {

// Room for 78 characters per entry; a longer line becomes two entries.
constexpr int kEntryBuffer = 79;

std::array<std::string, kTextCount>& table() {
  static std::array<std::string, kTextCount> t;
  return t;
}

}  // namespace

const char* text(int n) {
  if (n < 0 || n >= kTextCount) return "";
  return table()[n].c_str();
}

bool load_text_table_from(const char* path) {
  host::File file;
  if (!file.open(path, host::OpenMode::kRead)) {
    set_last_error(file.error());
    return false;
  }
  for (std::string& entry : table()) entry.clear();
  char buffer[kEntryBuffer];
  // Lines past the last entry are left unread.
  for (int n = 0; n < kTextCount && read_text_line(buffer, sizeof buffer, file); ++n) table()[n] = buffer;
  return true;
}

bool load_text_table() {
  if (!load_text_table_from("PELTEXT.DAT")) {
    set_failed_path("PELTEXT.DAT");
    report_error("* Unable to load PELTEXT.DAT.");
    return false;
  }
  return true;
}

}  // namespace session
