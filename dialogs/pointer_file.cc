#include "dialogs/pointer_file.h"

#include <cstdint>
#include <string>

#include "host/file.h"
#include "host/fs.h"
#include "services/report.h"

namespace dialogs {

bool write_pointer_file(const spitfire::ConferenceTable& table, const records::DoorConfig& config,
                        const records::RunState& run) {
  std::string bytes;
  bytes.reserve(4u * table.conference_count);
  for (int k = 0; k < table.conference_count && k < spitfire::kMaxConferences; ++k) {
    const spitfire::ConferenceEntry& e = table.entries[k];
    uint32_t v = e.name[0] != '\0' ? static_cast<uint32_t>(e.last_read) : 0;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  const std::string path = run.work_dir + records::setting(config, records::kBbsId) + ".PNT";
  host::File f;
  if (!f.open(path, host::OpenMode::kCreate)) {
    services::report_text(records::kTextPointerFileNotCreated);
    return false;
  }
  if (f.write_all(bytes)) return true;
  // A cut pointer file would reset the caller's reader: no file at all, and
  // the packet is not made without it.
  f.close();
  host::remove_file(path);
  services::report_text(records::kTextPointerFileNotCreated);
  return false;
}

}  // namespace dialogs
