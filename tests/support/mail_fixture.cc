/*
 * Prepares a door home for mail tests and reads back what a mail run leaves behind. Setup builds
 * on the DoorHome writers and then replaces the conference file with one holding the mail flags.
 * The readers decode user records, message bases and QWK packets from fixed offsets, and the base
 * and packet readers collect inconsistencies as text, so a test can compare that text with an
 * empty string. Archives are made, listed and unpacked by the external zip and unzip programs.
 */
#include "tests/support/mail_fixture.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "host/dir_lock.h"
#include "host/process.h"
#include "host/testing/child_session.h"
#include "tests/support/record_bytes.h"

namespace tests::mail {
namespace fs = std::filesystem;

namespace {

// Removes trailing spaces only; NUL, CR and control bytes stay.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Reads a space-padded number: leading spaces are skipped and the first non-digit ends it, so "12
// " gives 12 and a blank field gives 0. The fields passed in have at most 8 characters, which fits
// an int.
int decimal(const std::string& s) {
  int v = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

}  // namespace

// The lock file is left out so that an idle work directory counts as empty. A directory that does
// not exist gives an empty list too, and the order of names is unspecified.
std::vector<std::string> work_files(const DoorHome& h) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work_dir(h), ec))
    if (e.path().filename() != host::kDirLockName) names.push_back(e.path().filename().string());
  return names;
}

std::string mail_config(const MailSetup& setup) {
  const std::string pelzip = "pelzip";  // on PATH: a full path may not fit the field
  std::string cnf;
  cnf += "BBSNAME=Mail Test Board\r\n";
  cnf += "BBSCITY=Testville, OR\r\n";
  cnf += "BBSPHONE=503-555-0100\r\n";
  cnf += "SYSOPNOM=SYSOP\r\n";
  cnf += std::string("BBSID=") + kBbsId + "\r\n";
  cnf += "PACK1=ZIP\r\n";
  cnf += "PACK1QWK=" + pelzip + " -a\r\n";
  cnf += "PACK1REP=" + pelzip + " -x\r\n";
  cnf += "WORKDIR=" + setup.work_dir + "\r\n";
  cnf += "LOCALDIR=" + setup.local_dir + "\r\n";
  cnf += "LOG=" + setup.log + "\r\n";
  // Appended as it stands, so each extra line must bring its own CR LF.
  cnf += setup.extra_config;
  return cnf;
}

void install_mail_home(const DoorHome& home, const MailSetup& setup, const DoorSys& door) {
  home.write_numbered_text_table({
      {50, "A packet of %d messages is waiting."},
      {51, "Download it or Rescan?"},
  });
  home.write_home("PELMENU.BBS", "MENU\r\n");
  home.write_home("PELHELP.MAI", "HELP\r\n");
  // The shipped protocol list and door description; fixed stand-ins when
  // the source tree is not known.
  const std::pair<const char*, const char*> shipped[] = {
      {"PELXFER.DAT", "(Z) Zmodem\r\nsz -b -q %F%\r\nrz -b -q -y -R\r\n"},
      {"PELORIN.ID", "DOOR = Pelorin\r\nCONTROLNAME = PELORIN\r\n"},
  };
  for (const auto& [name, fallback] : shipped) {
    const std::string from = source_path(std::string("data/") + name);
    home.write_home(name, from.empty() ? std::string(fallback) : read_file(from));
  }
  home.write_config(mail_config(setup));

  BoardSpec board;
  board.users = setup.users;
  // Has to come before the conference file below, because write_board writes its own SFMCONF.DAT
  // to the same path.
  home.write_board(board);
  // The conference file with the flags the mail tests need.
  std::string conferences;
  for (const auto& c : setup.conferences) {
    // The same 128-byte layout as in write_board, with the echo flag added at byte 2 and the
    // public flag chosen by the test. Byte 44, the access kind, stays 0.
    std::string record(128, '\0');
    put16(record, 0, c.level);
    record[2] = static_cast<char>(c.echo);
    put_text(record, 3, c.name, 40);
    record[45] = static_cast<char>(c.public_flag);
    conferences += record;
  }
  write_file(home.gen_dir() + "SFMCONF.DAT", conferences);
  // A separate directory from the lower-case local/ of DoorHome where file names are
  // case-sensitive.
  fs::create_directories(home.root() + "LOCAL");
  home.write_door_sys(door);
}

// Scan modes are packed two bits each, four conferences to a byte, from byte 40. Conference 6 with
// mode 2 has k = 5, so byte 41 gets 2 << 2 = 8. Conferences count from 1 and modes must be 0 to 3.
// Values are ORed in, so a conference should be listed once, and number 257 would already reach
// the protocol at byte 104.
std::string caller_record(const std::string& name, const std::vector<std::pair<int, int>>& scan_modes, char protocol) {
  std::string r = user_record(name);
  for (const auto& [conference, mode] : scan_modes) {
    const int k = conference - 1;
    r[40 + static_cast<size_t>(k / 4)] =
        static_cast<char>(static_cast<uint8_t>(r[40 + static_cast<size_t>(k / 4)]) | (mode << (2 * (k % 4))));
  }
  r[104] = protocol;
  put16(r, 113, 0);  // no packet limit
  put16(r, 118, 0);  // no conference limit
  return r;
}

StoredUser parse_user(const std::string& r) {
  StoredUser u;
  // A short record gives a default StoredUser instead of reading past its end.
  if (r.size() < 128) return u;
  // The name ends at the first NUL, which user_record guarantees by leaving byte 29 zero.
  u.name = r.substr(0, r.find('\0'));
  u.last_packet_date = r.substr(30, 6);
  u.rep_count = get16(r, 109);
  u.qwk_count = get16(r, 111);
  u.last_rep_crc = get32u(r, 121);
  return u;
}

// The file is an array of 4-byte little-endian values indexed from 0. Record 1 occupies bytes 4 to
// 7, and the value 300 is stored as 2C 01 00 00. A file that is too short grows with zeros, and
// the other records keep their values.
void set_last_read(const std::string& dir, int conference, int record_number, int32_t value) {
  const std::string path = dir + base_file(conference, ".LMR");
  std::string lmr = read_file(path);
  const size_t at = static_cast<size_t>(record_number) * 4;
  if (lmr.size() < at + 4) lmr.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i)
    lmr[at + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  write_file(path, lmr);
}

// Joins three files: record i of .IDX (16 bytes) and record i of .PTR (256 bytes) describe one
// message, whose text lies in 128-byte blocks of .DAT. Missing files read as empty, so a base that
// does not exist has no messages and no problems.
StoredBase read_base(const std::string& dir, int conference) {
  StoredBase base;
  const std::string idx = read_file(dir + base_file(conference, ".IDX"));
  const std::string ptr = read_file(dir + base_file(conference, ".PTR"));
  const std::string dat = read_file(dir + base_file(conference, ".DAT"));
  std::ostringstream problems;
  if (idx.size() % 16) problems << ".IDX ends in a partial record; ";
  if (ptr.size() % 256) problems << ".PTR ends in a partial record; ";
  if (idx.size() / 16 != ptr.size() / 256)
    problems << ".IDX holds " << idx.size() / 16 << " records, .PTR " << ptr.size() / 256 << "; ";
  // With unequal files only the records present in both are read; the difference has been noted
  // above.
  const size_t n = std::min(idx.size() / 16, ptr.size() / 256);
  std::vector<std::pair<int, int>> extents;  // first block, blocks
  for (size_t i = 0; i < n; ++i) {
    StoredMessage m;
    const std::string x = idx.substr(i * 16, 16);
    m.from_crc = get32u(x, 0);
    m.to_crc = get32u(x, 4);
    m.idx_number = get32(x, 8);
    m.idx_thread = get32(x, 12);
    const std::string r = ptr.substr(i * 256, 256);
    // Bytes 0 to 17 are a length byte, an 8-character date, one byte that is skipped, and an
    // 8-character time.
    m.date_time_length = static_cast<uint8_t>(r[0]);
    m.date = r.substr(1, 8);
    m.time = r.substr(10, 8);
    // Each ltext field takes one byte more than its capacity: 18, 49 and 80 are 31 apart, and the
    // last, 174 + 82, ends exactly at 256.
    m.from = ltext(r, 18, 30);
    m.to = ltext(r, 49, 30);
    m.to_copy = ltext(r, 80, 30);
    m.subject = ltext(r, 111, 40);
    m.echo = static_cast<uint8_t>(r[152]);
    m.reserved153 = static_cast<uint8_t>(r[153]);
    m.reserved154 = static_cast<uint8_t>(r[154]);
    m.thread_flag = static_cast<uint8_t>(r[155]);
    m.thread_start = static_cast<uint8_t>(r[156]);
    m.priv = static_cast<uint8_t>(r[157]);
    m.deleted = static_cast<uint8_t>(r[158]);
    m.received = static_cast<uint8_t>(r[159]);
    m.first_block = get16(r, 160);
    m.blocks = get16(r, 162);
    m.conference = get16(r, 164);
    m.number = get32(r, 166);
    m.thread = get32(r, 170);
    m.poster_mark = ltext(r, 174, 81);
    // Number and thread are stored in both files and have to agree.
    if (m.number != m.idx_number || m.thread != m.idx_thread)
      problems << "record " << i << ": .PTR number/thread " << m.number << "/" << m.thread << ", .IDX " << m.idx_number
               << "/" << m.idx_thread << "; ";
    // Blocks count from 0. The first byte of a block says how many of the other 127 hold text, and
    // only the last block may be partly filled: 300 characters take blocks of 127, 127 and 46.
    for (int b = m.first_block; b < m.first_block + m.blocks; ++b) {
      const size_t at = static_cast<size_t>(b) * 128;
      if (at + 128 > dat.size()) {
        problems << "message " << m.number << ": block " << b << " past the .DAT end; ";
        break;
      }
      const int used = static_cast<uint8_t>(dat[at]);
      if (used < 1 || used > 127) problems << "message " << m.number << ": block " << b << " count " << used << "; ";
      if (b + 1 < m.first_block + m.blocks && used != 127)
        problems << "message " << m.number << ": inner block " << b << " holds " << used << "; ";
      // The cap keeps a bad count, already reported above, from pulling in bytes of the next
      // block.
      m.text += dat.substr(at + 1, static_cast<size_t>(std::min(used, 127)));
    }
    if (m.blocks > 0) extents.push_back({m.first_block, m.blocks});
    base.messages.push_back(m);
  }
  // Once sorted by first block, neighbours are enough to show whether any overlap exists. Blocks
  // 0+3 and 2+1 overlap because 3 > 2, while 0+2 and 2+1 only touch.
  std::sort(extents.begin(), extents.end());
  for (size_t i = 1; i < extents.size(); ++i) {
    if (extents[i - 1].first + extents[i - 1].second > extents[i].first)
      problems << "text blocks " << extents[i - 1].first << "+" << extents[i - 1].second << " and " << extents[i].first
               << " overlap; ";
  }
  // The first few are enough to see what went wrong.
  std::string all = problems.str();
  size_t cut = 0;
  // Every problem ends in "; ", so this finds the end of the eighth. With fewer than eight, cut
  // becomes npos and the text stays whole; with exactly eight, nothing follows and no "..." is
  // added.
  for (int i = 0; i < 8 && cut != std::string::npos; ++i) cut = all.find("; ", cut == 0 ? 0 : cut + 2);
  if (cut != std::string::npos && cut + 2 < all.size()) all = all.substr(0, cut + 2) + "...";
  base.problems = all;
  return base;
}

// The reflected CRC-32 with polynomial 0xEDB88320, but without the usual final inversion:
// "123456789" gives 0x340BC6D9, the complement of the common 0xCBF43926. Empty input gives
// 0xFFFFFFFF. Letter case is not folded, so the caller must pass the exact bytes.
uint32_t name_crc(const std::string& bytes) {
  uint32_t reg = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    reg ^= c;
    for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

// Each newline becomes \x01 and a space, and one more pair closes the text before the final space
// is trimmed. "Hi\nYo" becomes "Hi\x01 Yo\x01".
std::string stored_reply_text(const std::string& text) {
  std::string s;
  for (char c : text) s += c == '\n' ? std::string("\x01 ") : std::string(1, c);
  s += "\x01 ";
  return trimmed(s);
}

bool zip_files(const std::string& dir, const std::string& packet, const std::vector<std::string>& names) {
  // -j stores bare file names without directories. dir is joined directly to the names and so must
  // end in "/".
  std::vector<std::string> argv = {host::find_program("zip"), "-q", "-j", dir + packet};
  for (const auto& n : names) argv.push_back(dir + n);
  return host::testing::run_program_capture(argv).exit_code == 0;
}

std::vector<std::string> zip_members(const std::string& archive) {
  auto r = host::testing::run_program_capture({host::find_program("unzip"), "-Z1", archive});
  std::vector<std::string> names;
  // A failure becomes an entry of its own, so a comparison of names fails and shows the tool's
  // message.
  if (r.exit_code != 0) names.push_back("unzip failed: " + r.out + r.err);
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) names.push_back(line);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool unzip_to(const std::string& archive, const std::string& dir) {
  fs::create_directories(dir);
  // -o overwrites existing files without the question that would otherwise wait for an answer.
  return host::testing::run_program_capture({host::find_program("unzip"), "-o", "-q", archive, "-d", dir}).exit_code ==
         0;
}

// Walks the packet header by header. A message's block count includes its header: with the first
// header at block 1 and a count of 3, the text is blocks 2 and 3 and the next header is block 4.
// header_block counts from 1, so that first message gets 2.
std::vector<PacketMessage> parse_messages_dat(const std::string& bytes, std::string* problems) {
  std::vector<PacketMessage> out;
  std::ostringstream p;
  if (bytes.size() % 128) p << "MESSAGES.DAT is not whole blocks; ";
  size_t block = 1;  // the banner
  while ((block + 1) * 128 <= bytes.size()) {
    const std::string h = bytes.substr(block * 128, 128);
    PacketMessage m;
    m.status = h[0];
    m.number = decimal(h.substr(1, 7));
    m.date = h.substr(8, 8);
    m.time = h.substr(16, 5);
    m.to = trimmed(h.substr(21, 25));
    m.from = trimmed(h.substr(46, 25));
    m.subject = trimmed(h.substr(71, 25));
    m.reference = decimal(h.substr(108, 8));
    m.blocks = decimal(h.substr(116, 6));
    // Noted as a problem, but the message is still parsed and returned.
    if (static_cast<uint8_t>(h[122]) != 0xE1) p << "message " << m.number << ": not active; ";
    m.conference = get16(h, 123);
    m.logical = get16(h, 125);
    m.header_block = static_cast<int>(block) + 1;
    // A count below 1 would keep the loop on the same block, and one too large would read past the
    // end. The next header cannot be located either way, so parsing stops and this message is left
    // out.
    if (m.blocks < 1 || (block + static_cast<size_t>(m.blocks)) * 128 > bytes.size()) {
      p << "message " << m.number << ": block count " << m.blocks << " runs past the end; ";
      break;
    }
    m.text = trimmed(bytes.substr((block + 1) * 128, static_cast<size_t>(m.blocks - 1) * 128));
    out.push_back(m);
    block += static_cast<size_t>(m.blocks);
  }
  // The caller's string is replaced, not extended, and is empty when nothing was found. A null
  // pointer skips the report.
  if (problems) *problems = p.str();
  return out;
}

// Each missing name is followed by a space, and an empty result means that all were found.
std::string missing_programs(const std::vector<std::string>& names) {
  std::string missing;
  for (const auto& n : names) {
    if (host::find_program(n).empty()) missing += n + " ";
  }
  return missing;
}

}  // namespace tests::mail
