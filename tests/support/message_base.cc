/*
 * Builds a message base on disk and reads parts of it back. The writer puts the text into .DAT
 * blocks, then notes their start and count in .PTR and the number in .IDX. The readers keep no
 * state and open the files afresh, so they show what a door run has added since.
 */
#include "tests/support/message_base.h"

#include <cstdint>

#include "tests/support/door_fixture.h"
#include "tests/support/record_bytes.h"

namespace tests {
namespace {

// Overwrites in place, so the record keeps its length only while the bytes stay inside it. The
// names at 18, 49 and 80 have 31 bytes each: a length byte and up to 30 characters.
void put(std::string& r, size_t at, const std::string& bytes) { r.replace(at, bytes.size(), bytes); }
std::string ltext(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

}  // namespace

std::string base_file(int conference, const std::string& extension) {
  std::string n = std::to_string(conference);
  if (conference < 10) n = "0" + n;
  return "SFMSG" + n + extension;
}

void write_message_base(const std::string& dir, int conference, const std::vector<Message>& messages, int users) {
  std::string dat(128, '\0');  // block 0 is not used by a message
  std::string idx, ptr;
  int32_t number = 0;
  for (const Message& m : messages) {
    ++number;
    // Line ends are 01h followed by a blank in the base.
    std::string text;
    for (char c : m.text) text += c == '\n' ? std::string("\x01 ") : std::string(1, c);
    // Taken before the text is appended, so the first message starts at block 1. If its stored
    // text is 200 bytes, it fills two blocks (127 and 73 bytes) and the next message starts at
    // block 3.
    int first = static_cast<int>(dat.size() / 128);
    int blocks = 0;
    for (size_t at = 0; at < text.size(); at += 127) {
      std::string part = text.substr(at, 127);
      std::string b(128, '\0');
      b[0] = static_cast<char>(part.size());
      put(b, 1, part);
      dat += b;
      ++blocks;
    }
    idx += le32(0) + le32(0) + le32(number) + le32(number);
    std::string r(256, '\0');
    r[0] = 17;
    put(r, 1, "12-01-26");
    r[9] = ' ';
    put(r, 10, "10:20:30");
    put(r, 18, ltext(m.from));
    put(r, 49, ltext(m.to));
    put(r, 80, ltext(m.to));
    put(r, 111, ltext(m.subject));
    r[157] = m.is_private ? 1 : 0;
    put(r, 160, le16(first));
    put(r, 162, le16(blocks));
    put(r, 164, le16(conference));
    put(r, 166, le32(number));
    put(r, 170, le32(number));
    ptr += r;
  }
  write_file(dir + base_file(conference, ".DAT"), dat);
  write_file(dir + base_file(conference, ".IDX"), idx);
  write_file(dir + base_file(conference, ".PTR"), ptr);
  write_file(dir + base_file(conference, ".LMR"), std::string(static_cast<size_t>(users) * 4, '\0'));
}

int read_last_read(const std::string& dir, int conference, int record_number) {
  std::string lmr = read_file(dir + base_file(conference, ".LMR"));
  size_t at = static_cast<size_t>(record_number) * 4;
  // With four users the file has 16 bytes: slot 3 ends exactly there and is read, slot 4 gives -1.
  return at + 4 <= lmr.size() ? get32(lmr, at) : -1;
}

int message_count(const std::string& dir, int conference) {
  return static_cast<int>(read_file(dir + base_file(conference, ".IDX")).size() / 16);
}

int high_message_number(const std::string& dir, int conference) {
  std::string idx = read_file(dir + base_file(conference, ".IDX"));
  // Number of the last 16-byte record, past its two checksums; relies on the newest message
  // standing last.
  return idx.size() >= 16 ? get32(idx, idx.size() - 16 + 8) : 0;
}

std::string message_subject(const std::string& dir, int conference, int i) {
  std::string ptr = read_file(dir + base_file(conference, ".PTR"));
  size_t at = static_cast<size_t>(i) * 256;
  if (at + 256 > ptr.size()) return "";
  return ptr.substr(at + 112, static_cast<uint8_t>(ptr[at + 111]));
}

std::string message_text(const std::string& dir, int conference, int i) {
  std::string ptr = read_file(dir + base_file(conference, ".PTR"));
  std::string dat = read_file(dir + base_file(conference, ".DAT"));
  size_t at = static_cast<size_t>(i) * 256;
  if (at + 256 > ptr.size()) return "";
  int first = get16(ptr, at + 160), blocks = get16(ptr, at + 162);
  std::string raw;
  for (int b = first; b < first + blocks; ++b) {
    size_t off = static_cast<size_t>(b) * 128;
    if (off + 128 > dat.size()) break;
    raw += dat.substr(off + 1, static_cast<uint8_t>(dat[off]));
  }
  // Decoded only after the blocks are joined, because a 01h can end one block and its blank begin
  // the next.
  std::string text;
  for (size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] == '\x01') {
      text += '\n';
      if (k + 1 < raw.size() && raw[k + 1] == ' ') ++k;
    } else {
      text += raw[k];
    }
  }
  return text;
}

}  // namespace tests
