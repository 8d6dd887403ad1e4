// Pieces of the packet assembly, kept apart so they can be checked alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qwk/toreader_ext.h"
#include "records/config.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"

namespace qwk {

// NETFLAGS.DAT: 256 bytes, byte n FF when conference n is a network
// conference, else 00; byte 0 is 00.
std::vector<uint8_t> net_flags_bytes(const spitfire::ConferenceTable& table);

// TOREADER.EXT's areas: every conference the caller may read, with its
// scan mode, config's FORCED and its flags, in table order.
std::vector<ToReaderArea> toreader_areas(const records::DoorConfig& config, const spitfire::ConferenceTable& table,
                                         const records::UserSettings& user);

// Whether the news file dates from the day of the last packet or later. The
// stored YYMMDD is read in the century window, the file's own date in full.
// A caller with no last-packet date gets the news.
bool news_is_new(const std::string& news_path, const char* last_packet_date);

// The archiver's argument list: the packing command's words, the packet,
// the file pattern; seven words at most.
std::vector<std::string> pack_arguments(const std::string& pack_command, const std::string& packet,
                                        const std::string& files);

}  // namespace qwk
