// The pointer file WorkDir BBSID.PNT: one signed 32-bit little-endian
// last-read number per conference of the table, conference 1 first, 0 for a
// conference the caller may not read. No header.
#pragma once

namespace dialogs {

// Writes the caller's present last_read values. False when the file cannot
// be created or written whole (text 6 reported, no file left).
bool write_pointer_file();

// Takes a received pointer file: reloads every conference's pointers, takes
// the readable conferences' values brought into their message ranges, and
// stores them with save_pointers(true) (text 7 when it cannot be opened).
void read_pointer_file();

}  // namespace dialogs
