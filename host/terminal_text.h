// Text written to standard output by the command-line tools: code page 437
// bytes shown as their Unicode characters on a UTF-8 terminal, and left as
// they are for a file or a pipe (which keep the bytes the board uses).
#pragma once
#include <string>
#include <string_view>

namespace host {

// The bytes with every byte from 80h up as its code page 437 character in
// UTF-8; bytes below 80h (line ends included) unchanged.
std::string cp437_to_utf8(std::string_view bytes);
// Whether descriptor fd is a terminal and the locale (from the
// environment) speaks UTF-8.
bool is_utf8_terminal(int fd);
// Writes bytes to descriptor fd, converted when it is a UTF-8 terminal.
void write_terminal_text(int fd, std::string_view bytes);

}  // namespace host
