// pelzip -x: every plain-file member into one directory.
#pragma once
#include <cstdint>
#include <string>

namespace pelzip {

constexpr int64_t kMaxTotalBytes = int64_t{64} << 20;  // all members together
constexpr int kMaxMembers = 1000;

// Extracts the members of packet into dir, overwriting, under their stored
// base names. Refuses links, devices and names that are absolute or hold
// "..", skips directories and members whose name begins with a dot, and
// stops at kMaxTotalBytes or kMaxMembers.
// Notes for the sysop are appended to *messages. 0 when every member was
// extracted, 1 when anything was refused or the archive is damaged.
int extract_archive(const std::string& packet, const std::string& dir, std::string* messages);

}  // namespace pelzip
