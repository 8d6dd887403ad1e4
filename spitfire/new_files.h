// NEWFILES.DAT: the files that appeared in the board's file areas since the
// caller's last packet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/status.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"
#include "spitfire/file_scan.h"
#include "spitfire/file_stamp.h"

namespace spitfire {

constexpr int kAreaRecordSize = 256;   // SFFAREA.DAT
constexpr size_t kFileListLine = 256;  // SFFILES.BBS lines are read up to this

// The fields of an SFFAREA.DAT record the door uses.
struct FileArea {
  int16_t level = 0;
  std::string name;           // by its length byte, at most 40
  std::string directory;      // by its length byte, at most 60; where SFFILES.BBS lies
  uint8_t lower_flag = 0;     // callers below level may see the area
  uint8_t exact_flag = 0;     // only callers whose level equals level
  uint8_t excluded_flag = 0;  // never in a new-files scan
};
FileArea decode_area(const uint8_t in[kAreaRecordSize]);

// Whether area number `area` (from 1) takes part in the scan for a caller at
// caller_level; files_scan 255 means every area, 1-254 that area only.
bool area_in_scan(const FileArea& a, int area, int16_t caller_level, int files_scan);

// An SFFILES.BBS line (line end removed). -1 when it describes no file (no
// comma at offset 17); else its MM-DD-YY date at offsets 23-30 as YYYYMMDD,
// or 0 when those are not digits.
long file_line_date(std::string_view line);

// The line's fields, split at 02h and CR; empty fields are dropped.
std::vector<std::string_view> file_line_fields(std::string_view line);

// What writing NEWFILES.DAT came to.
struct NewFilesOutcome {
  // SFFAREA.DAT cannot be read or NEWFILES.DAT cannot be made: the file, the
  // system's reason and entry kTextNewFilesUnavailable, for the caller to
  // report. Ok when written, or not asked for (files_scan 0).
  host::Status status;
  // The lists' dates that could not be had, in the order met (those lists
  // count as old), for the caller to show.
  std::vector<StampFailure> stamp_failures;
};
// Writes WorkDir NEWFILES.DAT for u's files_scan, listing the areas a caller
// at t's caller_level may see, until the areas end or stopped() says the
// call is ending.
NewFilesOutcome write_new_files_list(const records::UserSettings& u, const ConferenceTable& t, const FileScanDirs& dirs,
                                     const StopCheck& stopped);

}  // namespace spitfire
