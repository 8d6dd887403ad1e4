// New bulletins: BULLETn.BBS (or .CLR for a caller with colour) from the
// node's bulletin directory, copied into WorkDir as BLT-1.n when they
// changed since the caller's last packet.
#pragma once
#include <vector>

#include "records/user_settings.h"
#include "spitfire/conference_table.h"
#include "spitfire/file_scan.h"
#include "spitfire/file_stamp.h"

namespace spitfire {

// The bulletin numbers a scan mode looks at: 1 all (1-99), 2 those below x,
// 3 x and above; first > last when there are none.
struct BulletinRange {
  int first = 1;
  int last = 99;
};
BulletinRange bulletin_range(int bulletin_scan, int bulletin_x);

// Copies the caller's new bulletins from t's bulletin_dir into WorkDir
// (nothing when u's bulletin_scan is 0); color: the caller's terminal shows
// colour, so a .CLR variant is taken where there is one. The scan ends at the
// first number that has no bulletin. Returns the bulletins' dates that could
// not be had, in the order met (those count as old), for the caller to show.
std::vector<StampFailure> copy_new_bulletins(const records::UserSettings& u, const ConferenceTable& t, bool color,
                                             const FileScanDirs& dirs);

}  // namespace spitfire
