// The caller's record in USERS.PEL: 128 bytes per caller, found by name.
#pragma once
#include <cstdint>

namespace records {

constexpr int kUserRecordSize = 128;
// Most replies of one packet the record can count as posted (23 bits).
constexpr uint32_t kMaxRepRepliesIn = 0x7FFFFF;

// In-memory form of one USERS.PEL record; encode/decode give the stored bytes.
struct UserSettings {
  char caller_name[30] = {};      // NUL-terminated
  char last_packet_date[6] = {};  // YYMMDD, no terminator
  char last_packet_time[4] = {};  // HHMM, no terminator
  uint8_t scan_mode[64] = {};     // two bits per conference 1-256
  char protocol_key = ' ';
  char pack_format = '1';
  uint8_t option_a = 1;  // bit 0 include_welcome; bits 1-7 networks 1-7
  uint8_t option_b = 1;  // bit 0 include_goodbye; bits 1-7 networks 8-14
  uint8_t option_c = 1;  // bit 0 include_own; bits 1-6 networks 15-20; bit 7 no_index
  uint16_t rep_count = 0;
  uint16_t qwk_count = 0;
  uint16_t max_per_packet = 0;
  uint8_t bulletin_scan = 0;
  uint8_t bulletin_x = 0;
  uint8_t files_scan = 0;
  uint16_t max_per_conference = 200;
  // bit 0 include_user_info; bit 1 expert; bit 2 qwke; bit 3 utf8_terminal;
  // bit 4 set once the caller chose bit 3 (until then the terminal's type decides)
  uint8_t option_d = 0;
  uint32_t last_rep_crc = 0;
  // Set while the reply packet whose checksum is last_rep_crc is being
  // posted, or stopped part-way: rep_replies_in of its replies (in file
  // order, refused ones and control messages included) are dealt with, and
  // the same packet sent again goes on after them. Stored in bytes 125-127
  // (bit 23 the flag, bits 0-22 the count); zero bytes, as in every record
  // written before, mean nothing is in progress.
  bool rep_in_progress = false;
  uint32_t rep_replies_in = 0;  // at most kMaxRepRepliesIn
};

void encode_user(const UserSettings& u, uint8_t out[kUserRecordSize]);
void decode_user(const uint8_t in[kUserRecordSize], UserSettings* u);

// scan_mode of conference n (1-256): 0 none, 1 all, 2 to the caller,
// 3 to the caller and to "All".
int get_scan_mode(const UserSettings& u, int conference);
void set_scan_mode(UserSettings& u, int conference, int mode);

// Sets last_packet_date (YYMMDD) and last_packet_time (HHMM) from the
// clock's texts today (MM/DD/YY) and now (HH:MM:SS).
void stamp_last_packet(UserSettings& u, const char* today, const char* now);

inline bool include_welcome(const UserSettings& u) { return u.option_a & 1; }
inline bool include_goodbye(const UserSettings& u) { return u.option_b & 1; }
inline bool include_own(const UserSettings& u) { return u.option_c & 1; }
inline bool no_index(const UserSettings& u) { return u.option_c & 0x80; }
inline bool include_user_info(const UserSettings& u) { return u.option_d & 1; }
// Extended (QWKE) packets: long fields, full conference names, area changes.
inline bool qwke(const UserSettings& u) { return u.option_d & 4; }
// The caller's terminal shows UTF-8; it counts only once the caller chose it.
inline bool utf8_terminal(const UserSettings& u) { return u.option_d & 8; }
inline bool utf8_chosen(const UserSettings& u) { return u.option_d & 0x10; }
// Network n (1-20) membership bit in the option bytes.
bool network_bit(const UserSettings& u, int network);
void set_network_bit(UserSettings& u, int network, bool on);

struct UserState {
  int user_record = 0;           // from 1; 0 until load_user ran
  bool network_member[21] = {};  // index 1-20
  bool network_user = false;
};
}  // namespace records
