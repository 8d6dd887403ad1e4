// File dates against the caller's last packet. Years are kept whole: the
// stored two-digit years of USERS.PEL and the file lists are read in the
// packet files' century window, so a file of 2000 or later compares as
// newer than one of the 1990s and older than a packet taken after it.
#pragma once
#include <string>

#include "records/user_settings.h"

namespace spitfire {

// Why a file's date could not be had.
enum class StampFailure {
  kNone,
  kUnopened,  // the file cannot be opened
  kNoDate,    // its time cannot be read
};
// A file's last-modification time (local time) as YYYYMMDDHH; 0 with the
// failure when there is none.
struct FileStamp {
  long value = 0;
  StampFailure failure = StampFailure::kNone;
};
FileStamp file_stamp(const std::string& path);
// What the local console shows for a failure: "Unable to check file date.\n"
// or "Unable to determine date\n"; "" for kNone.
const char* stamp_failure_text(StampFailure failure);

// The caller's last packet as YYYYMMDD; 0 when the stored date is not six
// digits (a caller who never took a packet: everything counts as new).
long last_packet_day(const records::UserSettings& u);
// The same followed by the hour of last_packet_time (YYYYMMDDHH; an hour
// that is not two digits counts as 00).
long last_packet_stamp(const records::UserSettings& u);

}  // namespace spitfire
