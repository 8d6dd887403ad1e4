// Test helpers: Spitfire files built byte by byte (independently of the
// record encoders), and a temporary board with its own conference table.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/testing/le_bytes.h"
#include "host/testing/temp_dir.h"
#include "spitfire/conference_table.h"

namespace spitfire::testing {

using host::testing::le16;
using host::testing::le32;

inline void put(std::string& rec, size_t at, const std::string& bytes) { rec.replace(at, bytes.size(), bytes); }

// A length byte and the characters.
inline std::string ltext(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

inline std::string idx_bytes(int32_t number, int32_t thread, uint32_t from_crc = 0, uint32_t to_crc = 0) {
  return le32(from_crc) + le32(to_crc) + le32(number) + le32(thread);
}

struct PtrSpec {
  std::string date = "01-02-27";
  std::string time = "10:20:30";
  std::string from = "Sysop";
  std::string to = "All";
  std::string subject = "Hello";
  int echo = 0, thread = 0, thread_start = 0, priv = 0, deleted = 0, received = 0;
  int first_block = 0, blocks = 0, conference = 1;
  int32_t number = 1, thread_number = 1;
  std::string poster;
};

inline std::string ptr_bytes(const PtrSpec& p) {
  std::string r(256, '\0');
  r[0] = 17;
  put(r, 1, p.date);
  r[9] = ' ';
  put(r, 10, p.time);
  put(r, 18, ltext(p.from));
  put(r, 49, ltext(p.to));
  put(r, 80, ltext(p.to));
  put(r, 111, ltext(p.subject));
  r[152] = static_cast<char>(p.echo);
  r[155] = static_cast<char>(p.thread);
  r[156] = static_cast<char>(p.thread_start);
  r[157] = static_cast<char>(p.priv);
  r[158] = static_cast<char>(p.deleted);
  r[159] = static_cast<char>(p.received);
  put(r, 160, le16(p.first_block));
  put(r, 162, le16(p.blocks));
  put(r, 164, le16(p.conference));
  put(r, 166, le32(p.number));
  put(r, 170, le32(p.thread_number));
  put(r, 174, ltext(p.poster));
  return r;
}

// count .PTR records of zero bytes: the headers an index needs behind it
// where a test looks at the index alone.
inline std::string headers(size_t count) { return std::string(count * 256, '\0'); }

// One 128-byte .DAT block: the used count and the text.
inline std::string block(const std::string& text, int used = -1) {
  std::string b(128, '\0');
  b[0] = static_cast<char>(used < 0 ? static_cast<int>(text.size()) : used);
  put(b, 1, text.substr(0, 127));
  return b;
}

// A temporary board: message bases in dir, a text table whose entry n reads
// "TEXTn", the log in dir + "CALLERS.TMP", a work directory dir + "work/",
// and a conference table of its own whose bases are those in dir.
class BoardDir {
 public:
  BoardDir();
  ~BoardDir();
  const std::string& path() const { return dir_.path(); }
  ConferenceTable& table() const { return *table_; }
  std::string file(const std::string& name) const { return dir_.file(name); }
  void write(const std::string& name, const std::string& bytes) const { dir_.write(name, bytes); }
  std::string read(const std::string& name) const { return dir_.read(name); }
  // Writes conference n's four files (remove one to make it missing).
  void write_base(int n, const std::string& dat, const std::string& ptr, const std::string& idx,
                  const std::string& lmr) const;
  std::string log() const { return read("CALLERS.TMP"); }
  static std::string base(int n);  // "SFMSG07" etc.

 private:
  host::testing::TempDir dir_;
  std::unique_ptr<ConferenceTable> table_ = std::make_unique<ConferenceTable>();
};

}  // namespace spitfire::testing
