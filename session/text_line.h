// Line reading of the door's text files, as a DOS text-mode stream reads
// them: CR LF is one line end, Ctrl-Z ends the file, and a line longer than
// the buffer is read as several lines.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace session {

// Takes the next line of data from *pos: at most max_chars characters up to
// a line end, the line end consumed with them (also when it directly follows
// max_chars characters). The text is then cut at its first CR or LF. False
// when nothing is left. *at_eof is set when a Ctrl-Z was met.
bool next_text_line(std::string_view data, size_t* pos, size_t max_chars, std::string* line, bool* at_eof = nullptr);

}  // namespace session
