// Spitfire's system, node, user and conference files as far as the door
// reads them, the access rule, and SFDOORS.DAT. load_spitfire_files (in
// conference_table.h) puts them together.
#pragma once
#include <cstdint>
#include <string>

#include "spitfire/conference_table.h"

namespace spitfire {

constexpr int kNodeRecordRead = 130;        // bytes of SFNODE.DAT the door reads
constexpr int kUserRecordSize = 315;        // SFUSERS.DAT
constexpr int kConferenceRecordSize = 128;  // SFMCONF.DAT
constexpr int kSysopLevelOffset = 15;       // SFSYSTEM.DAT

// SFNODE.DAT: the two directories of the first 130 bytes (each cut to its
// field: 28 and 24 characters).
struct NodeRecord {
  std::string bulletin_dir;
  std::string message_dir;
};
NodeRecord decode_node(const uint8_t in[kNodeRecordRead]);

// SFMCONF.DAT record.
struct ConferenceRecord {
  int16_t level = 0;
  uint8_t echo_flag = 0;
  std::string name;         // by its length byte, at most 40
  uint8_t access_kind = 0;  // 1: only callers whose level equals level
  uint8_t public_flag = 0;
};
ConferenceRecord decode_conference(const uint8_t in[kConferenceRecordSize]);

// The user name of an SFUSERS.DAT record (by its length byte, at most 30).
std::string decode_user_name(const uint8_t in[kUserRecordSize]);

// Whether a caller at caller_level may read a conference; priority is the
// PRIORITY setting beginning with "Y".
bool may_read(const ConferenceRecord& c, int16_t caller_level, int16_t sysop_level, bool priority);

// The caller check: the drop-file name (not empty) must be the SFUSERS.DAT
// name, letter case counting.
bool caller_name_matches(const std::string& drop_name, const std::string& sfusers_name);

// The file names load_spitfire_files uses: gen_dir / main_dir + name, as
// shown to the caller.
std::string gen_file(const BoardDirs& dirs, const char* name);
std::string main_file(const BoardDirs& dirs, const char* name);

// SFDOORS.DAT in gen_dir, the lines CONTROL.DAT uses (line ends removed,
// at most 80 characters; download_k and upload_k cut to their 10).
struct SfDoorsValues {
  std::string conference;   // line 22: the caller's conference on the BBS
  std::string daily_bytes;  // line 27: daily download allowance in bytes
  std::string download_k;   // line 29
  std::string upload_k;     // line 30
};
// False when the file cannot be opened; missing lines read as empty.
bool read_sfdoors(const BoardDirs& dirs, SfDoorsValues* out);

// Shared list files in multi_node mode are read from a copy in WorkDir
// (copy_dir), so another node rewriting the list does not change it under
// us. Returns the path to read: the copy (made now, replacing an old one)
// or, when copy_dir is "" (not multi-node) or the copy fails, path itself.
std::string shared_list_path(const std::string& path, const std::string& copy_dir);
// Deletes the copy shared_list_path made (nothing when used == original).
void drop_shared_list_copy(const std::string& original, const std::string& used);

}  // namespace spitfire
