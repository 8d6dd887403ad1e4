#include "tests/support/reply_packet.h"

#include <filesystem>

#include "host/testing/child_session.h"
#include "tests/support/door_fixture.h"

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
  for (const Reply& r : replies) {
    std::string text;
    for (char c : r.text) text += c == '\n' ? '\xE3' : c;
    if (text.empty() || text.back() != '\xE3') text += '\xE3';
    size_t blocks = (text.size() + 127) / 128;
    text.resize(blocks * 128, ' ');
    std::string h = " " + field(std::to_string(r.conference), 7) + "12-20-26" + "10:00" + field(r.to, 25) +
                    field(r.from, 25) + field(r.subject, 25) + std::string(12, ' ') + field("0", 8) +
                    field(std::to_string(blocks + 1), 6);
    h += '\xE1';
    h += static_cast<char>(r.conference & 0xFF);
    h += static_cast<char>((r.conference >> 8) & 0xFF);
    h += std::string("\0\0", 2);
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
