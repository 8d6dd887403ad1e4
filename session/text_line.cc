/*
 * Splits a text buffer into lines by advancing a position the caller keeps between calls, until
 * the data or a Ctrl-Z ends it.
 */
#include "session/text_line.h"

namespace session {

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
    // Tested after the line ends, so a line of exactly max_chars takes its CR LF along and no
    // empty line follows it.
    if (line->size() >= max_chars) break;
    line->push_back(c);
    ++i;
  }
  *pos = i;
  // A lone CR was stored like any character: "lone\rcr" is consumed whole but returned as "lone".
  size_t cut = line->find_first_of("\r\n");
  if (cut != std::string::npos) line->resize(cut);
  return true;
}

}  // namespace session
