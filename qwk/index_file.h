// The QWK index files: nnn.NDX per conference and PERSONAL.NDX, 5-byte
// records (MBF block number of the message header, conference number).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace qwk {

inline constexpr int kIndexRecordSize = 5;
inline constexpr char kPersonalIndex[] = "PERSONAL.NDX";

// "001.NDX" for conference 1, "120.NDX" for 120.
std::string index_file_name(int conference);
std::array<uint8_t, kIndexRecordSize> index_record(int32_t block, int conference);

}  // namespace qwk
