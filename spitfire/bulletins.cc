/*
 * Walks the bulletin numbers the caller's scan mode selects, picks the plain or colour file for
 * each, and copies those dated no earlier than the last packet. A date that cannot be had is
 * collected for the return value and does not stop the walk.
 */
#include "spitfire/bulletins.h"

#include <string>

#include "host/fs.h"
#include "host/path.h"
#include "services/run_program.h"

namespace spitfire {
namespace {

constexpr int kLastBulletin = 99;

}  // namespace

BulletinRange bulletin_range(int bulletin_scan, int bulletin_x) {
  BulletinRange r;
  // With x = 1 this gives 1 to 0, an empty range, so the copying loop never starts.
  if (bulletin_scan == 2) r.last = bulletin_x - 1;
  // There is no bulletin 0: "more than 0" is every bulletin.
  if (bulletin_scan == 3) r.first = bulletin_x < 1 ? 1 : bulletin_x;
  return r;
}

std::vector<StampFailure> copy_new_bulletins(const records::UserSettings& u, const ConferenceTable& t, bool color,
                                             const FileScanDirs& dirs) {
  std::vector<StampFailure> failures;
  if (u.bulletin_scan == 0) return failures;
  const BulletinRange range = bulletin_range(u.bulletin_scan, u.bulletin_x);
  const long since = last_packet_stamp(u);
  const std::string& dir = t.bulletin_dir;
  // Mode 2 does not cap its end, so x = 200 gives last = 199; the second test holds it to 99.
  for (int n = range.first; n <= range.last && n <= kLastBulletin; ++n) {
    const std::string base = dir + "BULLET" + std::to_string(n);
    std::string file = host::resolve_or_missing(base + ".BBS");
    if (color) {
      const std::string colored = host::resolve_or_missing(base + ".CLR");
      if (host::file_exists(colored)) file = colored;
    }
    if (!host::file_exists(file)) break;
    const FileStamp stamp = file_stamp(file);
    if (stamp.failure != StampFailure::kNone) failures.push_back(stamp.failure);
    // Equal stamps count as new.
    if (stamp.value >= since)
      services::copy_file(file, dirs.work_dir + "BLT-1." + std::to_string(n), true, dirs.multi_node);
  }
  return failures;
}

}  // namespace spitfire
