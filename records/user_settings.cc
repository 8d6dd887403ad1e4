/*
 * Converts a caller's settings between the in-memory struct and the fixed 128-byte record, and
 * reads or changes the values packed into bits. Encoding and decoding use the same byte offsets,
 * so a change to one needs the same change in the other. The scan mode and network helpers work
 * only on the struct; their changes reach the record at the next encode.
 */
#include "records/user_settings.h"

#include <cstring>
#include <string>

#include "host/bytes.h"

namespace records {

void encode_user(const UserSettings& u, uint8_t out[kUserRecordSize]) {
  std::memset(out, 0, kUserRecordSize);
  // Copies the name only up to its NUL, at most 29 characters. The rest of the field keeps the
  // zeros from memset, so leftovers behind the terminator are not stored.
  const void* nul = std::memchr(u.caller_name, '\0', sizeof u.caller_name - 1);
  size_t name_len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - u.caller_name) : sizeof u.caller_name - 1;
  std::memcpy(out, u.caller_name, name_len);
  std::memcpy(out + 30, u.last_packet_date, 6);
  std::memcpy(out + 36, u.last_packet_time, 4);
  std::memcpy(out + 40, u.scan_mode, 64);
  out[104] = static_cast<uint8_t>(u.protocol_key);
  out[105] = static_cast<uint8_t>(u.pack_format);
  out[106] = u.option_a;
  out[107] = u.option_b;
  out[108] = u.option_c;
  host::put_u16(out + 109, u.rep_count);
  host::put_u16(out + 111, u.qwk_count);
  host::put_u16(out + 113, u.max_per_packet);
  out[115] = u.bulletin_scan;
  out[116] = u.bulletin_x;
  out[117] = u.files_scan;
  host::put_u16(out + 118, u.max_per_conference);
  out[120] = u.option_d;
  host::put_u32(out + 121, u.last_rep_crc);
  if (u.rep_in_progress) {
    // The flag is bit 23 and the mask keeps the count out of it: 2000 gives 0x8007D0, stored low
    // byte first as D0 07 80.
    const uint32_t progress = 0x800000u | (u.rep_replies_in & kMaxRepRepliesIn);
    out[125] = static_cast<uint8_t>(progress);
    out[126] = static_cast<uint8_t>(progress >> 8);
    out[127] = static_cast<uint8_t>(progress >> 16);
  }
}

void decode_user(const uint8_t in[kUserRecordSize], UserSettings* u) {
  std::memcpy(u->caller_name, in, 30);
  // A stored name may fill all 30 bytes, so the last one is forced to be the terminator.
  u->caller_name[29] = '\0';
  std::memcpy(u->last_packet_date, in + 30, 6);
  std::memcpy(u->last_packet_time, in + 36, 4);
  std::memcpy(u->scan_mode, in + 40, 64);
  u->protocol_key = static_cast<char>(in[104]);
  u->pack_format = static_cast<char>(in[105]);
  u->option_a = in[106];
  u->option_b = in[107];
  u->option_c = in[108];
  u->rep_count = host::get_u16(in + 109);
  u->qwk_count = host::get_u16(in + 111);
  u->max_per_packet = host::get_u16(in + 113);
  u->bulletin_scan = in[115];
  u->bulletin_x = in[116];
  u->files_scan = in[117];
  u->max_per_conference = host::get_u16(in + 118);
  u->option_d = in[120];
  u->last_rep_crc = host::get_u32(in + 121);
  const uint32_t progress = in[125] | (in[126] << 8) | (static_cast<uint32_t>(in[127]) << 16);
  u->rep_in_progress = (progress & 0x800000u) != 0;
  // A count without the flag is dropped, so it cannot be taken for progress.
  u->rep_replies_in = u->rep_in_progress ? progress & kMaxRepRepliesIn : 0;
}

int get_scan_mode(const UserSettings& u, int conference) {
  if (conference < 1 || conference > 256) return 0;
  // Four conferences share a byte, lowest bits first: conference 256 is in byte 63, shifted by 6.
  return (u.scan_mode[(conference - 1) / 4] >> (2 * ((conference - 1) % 4))) & 3;
}

void set_scan_mode(UserSettings& u, int conference, int mode) {
  if (conference < 1 || conference > 256) return;
  int shift = 2 * ((conference - 1) % 4);
  uint8_t& b = u.scan_mode[(conference - 1) / 4];
  b = static_cast<uint8_t>((b & ~(3 << shift)) | ((mode & 3) << shift));
}

void stamp_last_packet(UserSettings& u, const char* today, const char* now) {
  const char date[6] = {today[6], today[7], today[0], today[1], today[3], today[4]};
  const char time[4] = {now[0], now[1], now[3], now[4]};
  std::memcpy(u.last_packet_date, date, sizeof date);
  std::memcpy(u.last_packet_time, time, sizeof time);
}

namespace {
// Finds the option byte and bit of a network: 16 gives option_c, bit 2. Bit 0 is skipped because
// the include flags use it. For a number outside 1-20 the result is null and *bit is left alone.
uint8_t* network_byte(UserSettings& u, int network, int* bit) {
  if (network >= 1 && network <= 7) {
    *bit = network;
    return &u.option_a;
  }
  if (network >= 8 && network <= 14) {
    *bit = network - 7;
    return &u.option_b;
  }
  if (network >= 15 && network <= 20) {
    *bit = network - 14;
    return &u.option_c;
  }
  return nullptr;
}
}  // namespace

bool network_bit(const UserSettings& u, int network) {
  int bit = 0;
  // The const_cast only lets both accessors share the lookup; nothing is written through the
  // pointer here.
  const uint8_t* b = network_byte(const_cast<UserSettings&>(u), network, &bit);
  return b != nullptr && ((*b >> bit) & 1);
}

void set_network_bit(UserSettings& u, int network, bool on) {
  int bit = 0;
  uint8_t* b = network_byte(u, network, &bit);
  if (b == nullptr) return;
  *b = static_cast<uint8_t>(on ? (*b | (1 << bit)) : (*b & ~(1 << bit)));
}

}  // namespace records
