// The transfer of a local caller (or of Auto-Pilot): a copy between WorkDir
// and a directory on the local disks.
#pragma once
#include <string>

#include "host/status.h"
#include "transfer/transfer.h"

namespace transfer {

// Copies packet (WorkDir + BBSID + extension) to a local directory.
TransferResult local_send(const TransferCall& call, const std::string& packet, const std::string& extension);
// Copies BBSID + extension from a local directory to packet.
TransferResult local_receive(const TransferCall& call, const std::string& packet, const std::string& extension);

// Stores the packet source at target without overwriting (a link where
// services::store_file allows one); when target exists, tries
// it with its last character replaced by "0" to "9" in turn. True with
// *stored set to the name written when one copy succeeded. Any failure but
// a name already taken ends the attempts (the directory cannot take the
// packet under any name); *failure then holds the last attempt's outcome.
// shared: the copy opens its files in shared-handle mode (multi_node).
bool copy_numbered(const std::string& source, const std::string& target, bool shared, std::string* stored,
                   host::Status* failure);

// Reports text entry n, then, on a line of its own, the directory of the
// file of the failed copy (the source or the target) and the system's
// reason, both shown and logged:
// "  C:\LOCAL\ (/srv/bbs/c/LOCAL/): No space left on device".
void report_copy_failure(int entry, const host::Status& failure);

// dir with a separator appended when it does not end in one ("\" for a DOS
// path, "/" for a native one).
std::string with_separator(const std::string& dir);

}  // namespace transfer
