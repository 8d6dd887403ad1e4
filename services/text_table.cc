#include "services/text_table.h"

#include <array>
#include <string>

#include "host/file.h"
#include "records/text_line.h"
#include "services/report.h"

namespace services {
namespace {

// Room for 78 characters per entry; a longer line becomes two entries.
constexpr int kEntryBuffer = 79;

std::array<std::string, records::kTextCount>& table() {
  static std::array<std::string, records::kTextCount> t;
  return t;
}

}  // namespace

const char* text(int n) {
  if (n < 0 || n >= records::kTextCount) return "";
  return table()[n].c_str();
}

namespace {

host::Status load_from(const char* path) {
  host::File file;
  if (!file.open(path, host::OpenMode::kRead)) return host::Status::failed(file.error(), path);
  for (std::string& entry : table()) entry.clear();
  char buffer[kEntryBuffer];
  // Lines past the last entry are left unread.
  for (int n = 0; n < records::kTextCount && records::read_text_line(buffer, sizeof buffer, file); ++n)
    table()[n] = buffer;
  return {};
}

}  // namespace

bool load_text_table_from(const char* path) { return load_from(path).ok(); }

host::Status load_text_table() {
  host::Status loaded = load_from("PELTEXT.DAT");
  if (!loaded.ok()) report_error("* Unable to load PELTEXT.DAT.");
  return loaded;
}

}  // namespace services
