// Line reading of the door's text files, as a DOS text-mode stream reads
// them: CR LF is one line end, Ctrl-Z ends the file, and a line longer than
// the buffer is read as several lines.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "host/file.h"

namespace records {

// Takes the next line of data from *pos: at most max_chars characters up to
// a line end, the line end consumed with them (also when it directly follows
// max_chars characters). The text is then cut at its first CR or LF. False
// when nothing is left. *at_eof is set when a Ctrl-Z was met.
bool next_text_line(std::string_view data, size_t* pos, size_t max_chars, std::string* line, bool* at_eof = nullptr);

// Reads at most size - 1 characters up to and including a line end, then ends
// the text at its first CR or LF. The file is read as DOS text: CR LF is one
// line end (also right after size - 1 characters) and Ctrl-Z ends the file.
// False at end of file.
bool read_text_line(char* buffer, int size, host::File& file);
// Writes the text and a CR LF line end.
bool write_text_line(const char* text, host::File& file);

}  // namespace records
