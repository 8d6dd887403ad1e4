// Decoding the Spitfire records the door reads, the access rule and the
// caller's name check.
#include <algorithm>
#include <string_view>

#include "spitfire/bytes.h"
#include "spitfire/spitfire_files.h"

namespace spitfire {

namespace {

// A length-prefixed text at p whose characters occupy width bytes; a length
// byte beyond the field is cut to it.
std::string length_text(const uint8_t* p, int width) {
  const int n = std::min<int>(p[0], width);
  return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n));
}

}  // namespace

NodeRecord decode_node(const uint8_t in[kNodeRecordRead]) {
  NodeRecord r;
  r.bulletin_dir = length_text(in + 47, 28);
  r.message_dir = length_text(in + 105, 24);  // only what lies inside the 130 bytes
  return r;
}

ConferenceRecord decode_conference(const uint8_t in[kConferenceRecordSize]) {
  ConferenceRecord c;
  c.level = get_i16(in + 0);
  c.echo_flag = in[2];
  c.name = length_text(in + 3, 40);
  c.access_kind = in[44];
  c.public_flag = in[45];
  return c;
}

std::string decode_user_name(const uint8_t in[kUserRecordSize]) { return length_text(in, 30); }

bool may_read(const ConferenceRecord& c, int16_t caller_level, int16_t sysop_level, bool priority) {
  if (c.access_kind == 1) return caller_level == c.level || (caller_level >= sysop_level && priority);
  return caller_level >= sysop_level || c.level <= caller_level;
}

bool caller_name_matches(const std::string& drop_name, const std::string& sfusers_name) {
  // The whole name: a leading part would let one caller pass for another
  // whose name begins with his (and an empty name for anyone). A stored
  // name ends at its length or at a NUL, whichever comes first.
  const std::string_view stored = std::string_view(sfusers_name).substr(0, sfusers_name.find('\0'));
  return !drop_name.empty() && drop_name == stored;
}

std::string gen_file(const BoardDirs& dirs, const char* name) { return dirs.gen_dir + name; }
std::string main_file(const BoardDirs& dirs, const char* name) { return dirs.main_dir + name; }

}  // namespace spitfire
