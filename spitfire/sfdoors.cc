// SFDOORS.DAT: the values Spitfire leaves for doors, one per line.
#include <cstring>

#include "host/file.h"
#include "records/text_line.h"
#include "services/report.h"
#include "spitfire/spitfire_files.h"

namespace spitfire {

bool read_sfdoors(const BoardDirs& dirs, SfDoorsValues* out) {
  *out = SfDoorsValues{};
  host::File f;
  if (!f.open(gen_file(dirs, "SFDOORS.DAT"), host::OpenMode::kRead)) return false;
  char line[81];
  for (int n = 1; n <= 30; ++n) {
    if (!records::read_text_line(line, sizeof line, f)) break;
    switch (n) {
      case 22:
        out->conference = line;
        break;
      case 27:
        out->daily_bytes = line;
        break;
      case 29:
        // Stops at the terminator or at 10, so a 12-character line keeps its first 10.
        out->download_k.assign(line, strnlen(line, 10));
        break;
      case 30:
        out->upload_k.assign(line, strnlen(line, 10));
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace spitfire
