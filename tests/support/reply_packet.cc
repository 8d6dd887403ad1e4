/*
 * Builds a caller's reply file in memory, and packs or unpacks packets by running the built pelzip
 * as a child process. Packing goes through a temporary .MSG file in the scratch directory, which
 * is removed whether or not pelzip succeeds.
 */
#include "tests/support/reply_packet.h"

#include <filesystem>

#include "host/testing/child_session.h"
#include "tests/support/door_fixture.h"
#include "tests/support/record_bytes.h"

namespace tests {
namespace {

std::string field(const std::string& s, size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  return f;
}

}  // namespace

std::string reply_message_file(const std::string& bbsid, const std::vector<Reply>& replies) {
  std::string file = field(bbsid, 128);
  int logical = 0;
  for (const Reply& r : replies) {
    std::string text;
    for (char c : r.text) text += c == '\n' ? '\xE3' : c;
    text += '\xE3';
    // Rounds up to whole blocks: 128 characters and the closing E3 make 129 bytes, padded to 256.
    // The header then states 3 blocks, as it counts itself.
    text.resize((text.size() + 127) / 128 * 128, ' ');
    std::string h;
    h += r.status;
    h += field(std::to_string(r.conference), 7);
    h += field(r.date, 8);
    h += field(r.time, 5);
    h += field(r.to, 25);
    h += field(r.from, 25);
    h += field(r.subject, 25);
    h += std::string(12, ' ');
    h += field(std::to_string(r.reference), 8);
    h += field(std::to_string(text.size() / 128 + 1), 6);
    h += '\xE1';
    h += le16(r.conference);  // 123-124
    h += le16(++logical);     // 125-126
    h += ' ';
    file += h + text;
  }
  return file;
}

bool write_reply_packet(const std::string& rep_path, const std::string& bbsid, const std::vector<Reply>& replies,
                        const std::string& scratch_dir, const std::string& id_in_file) {
  std::string msg = scratch_dir + bbsid + ".MSG";
  write_file(msg, reply_message_file(id_in_file.empty() ? bbsid : id_in_file, replies));
  std::error_code ec;
  // An archive left from an earlier call must go first, or the existence check below could pass on
  // the old one. The error code keeps a missing file from throwing.
  std::filesystem::remove(rep_path, ec);
  auto r = host::testing::run_program_capture({build_path("tools/pelzip/pelzip"), "-a", rep_path, msg});
  std::filesystem::remove(msg, ec);
  return r.exit_code == 0 && file_exists(rep_path);
}

bool unpack_packet(const std::string& packet, const std::string& dir) {
  std::filesystem::create_directories(dir);
  auto r = host::testing::run_program_capture({build_path("tools/pelzip/pelzip"), "-x", packet, dir});
  return r.exit_code == 0;
}

}  // namespace tests
