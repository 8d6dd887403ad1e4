/*
 * Forms index file names and records; storing them is left to the caller.
 */
#include "qwk/index_file.h"

#include <cstdio>

#include "qwk/qwk_header.h"

namespace qwk {

std::string index_file_name(int conference) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d.NDX", conference);
  return name;
}

std::array<uint8_t, kIndexRecordSize> index_record(int32_t block, int conference) {
  auto mbf = to_mbf(block);
  // One byte holds the conference, so numbers above 255 wrap.
  return {mbf[0], mbf[1], mbf[2], mbf[3], static_cast<uint8_t>(conference)};
}

}  // namespace qwk
