/*
 * Splits DOS text into lines, from memory or from an open file. The file reader fetches one block
 * big enough for a single line, lets the in-memory splitter find its end, then moves the file
 * position to match what was consumed, so the next call starts at the next line.
 */
#include "records/text_line.h"

namespace records {

bool next_text_line(std::string_view data, size_t* pos, size_t max_chars, std::string* line, bool* at_eof) {
  line->clear();
  size_t i = *pos;
  if (i >= data.size()) return false;
  if (data[i] == '\x1a') {
    if (at_eof) *at_eof = true;
    *pos = data.size();
    return false;
  }
  while (i < data.size()) {
    char c = data[i];
    if (c == '\n') {
      ++i;
      break;
    }
    if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
      i += 2;
      break;
    }
    if (c == '\x1a') {
      if (at_eof) *at_eof = true;
      i = data.size();
      break;
    }
    // Tested after the line ends, so a CR LF right behind a full line goes with it: with max_chars
    // 3, "abc\r\nd" gives "abc" and leaves *pos at 5, not an empty line for the next call.
    if (line->size() >= max_chars) break;
    line->push_back(c);
    ++i;
  }
  *pos = i;
  // A lone CR does not stop the loop: "ab\rcd\n" is consumed whole but yields "ab".
  size_t cut = line->find_first_of("\r\n");
  if (cut != std::string::npos) line->resize(cut);
  return true;
}

bool read_text_line(char* buffer, int size, host::File& file) {
  if (size <= 0) return false;
  buffer[0] = '\0';
  if (size == 1) return false;
  int64_t start = file.tell();
  if (start < 0) return false;
  // Room for size - 1 characters and a CR LF that directly follows them.
  std::string chunk(static_cast<size_t>(size) + 1, '\0');
  int64_t got = file.read(chunk.data(), static_cast<int64_t>(chunk.size()));
  if (got <= 0) return false;
  chunk.resize(static_cast<size_t>(got));
  size_t pos = 0;
  bool at_eof = false;
  std::string line;
  bool ok = next_text_line(chunk, &pos, static_cast<size_t>(size - 1), &line, &at_eof);
  if (at_eof) {
    file.seek_end();
  } else if (pos < chunk.size()) {
    file.seek(start + static_cast<int64_t>(pos));
  }
  if (!ok) return false;
  line.copy(buffer, line.size());
  buffer[line.size()] = '\0';
  return true;
}

bool write_text_line(const char* text, host::File& file) { return file.write_all(std::string(text) + "\r\n"); }

}  // namespace records
