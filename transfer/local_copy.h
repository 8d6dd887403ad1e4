// The transfer of a local caller (or of Auto-Pilot): a copy between WorkDir
// and a directory on the local disks.
#pragma once
#include <string>

namespace transfer {

// Copies packet (WorkDir + BBSID + extension) to a local directory.
int local_send(const std::string& packet, const std::string& extension);
// Copies BBSID + extension from a local directory to packet.
int local_receive(const std::string& packet, const std::string& extension);

// Copies source to target without overwriting; when target exists, tries
// it with its last character replaced by "0" to "9" in turn. True with
// *stored set to the name written when one copy succeeded.
bool copy_numbered(const std::string& source, const std::string& target, std::string* stored);

// dir with a separator appended when it does not end in one ("\" for a DOS
// path, "/" for a native one).
std::string with_separator(const std::string& dir);

}  // namespace transfer
