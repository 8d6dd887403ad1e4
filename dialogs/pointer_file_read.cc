// Taking a pointer file the caller sent back (WorkDir BBSID.PNT).
#include <string>

#include "dialogs/pointer_file.h"
#include "dialogs/pointers.h"
#include "host/file.h"
#include "services/report.h"
#include "spitfire/bytes.h"
#include "spitfire/message_base.h"

namespace dialogs {

void read_pointer_file(spitfire::ConferenceTable& table, const records::DoorConfig& config,
                       const records::RunState& run) {
  for (const spitfire::SlotReport& r : spitfire::load_all_pointers(table)) {
    services::report_lines(spitfire::slot_failure_lines(r));
  }
  // Every pointer starts as the one just loaded from the board, so a
  // conference the file does not reach (a file shorter than the table) is
  // stored unchanged rather than with a value left from an earlier scan.
  for (int n = 1; n <= table.conference_count; ++n) {
    spitfire::ConferenceEntry& e = table.entries[n - 1];
    e.new_pointer = e.last_read;
  }

  host::File file;
  if (!file.open(run.work_dir + records::setting(config, records::kBbsId) + ".PNT", host::OpenMode::kRead)) {
    services::report_text(records::kTextPointerFileUnopened);
    return;
  }
  // Values past the table's end are ignored; a trailing piece of less than
  // four bytes is no value.
  for (int n = 1; n <= table.conference_count; ++n) {
    uint8_t bytes[4];
    int got = 0;
    while (got < 4) {
      int64_t r = file.read(bytes + got, 4 - got);
      if (r <= 0) break;
      got += static_cast<int>(r);
    }
    if (got < 4) break;
    spitfire::ConferenceEntry& e = table.entries[n - 1];
    if (e.name[0] != '\0') e.last_read = spitfire::get_i32(bytes);
    if (e.last_read > e.high_number) e.last_read = e.high_number;
    if (e.last_read < e.low_number) e.last_read = e.low_number;
    e.new_pointer = e.last_read;
  }
  file.close();
  save_all_pointers(table);
}

}  // namespace dialogs
