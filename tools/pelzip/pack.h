// pelzip -a: makes or updates a deflate ZIP with flat member names.
#pragma once
#include <string>
#include <vector>

namespace pelzip {

// Adds the files to packet under their base names, replacing members of
// the same name (letter case ignored) and keeping the others. The packet is
// written beside itself and renamed into place, so a failure leaves an
// existing packet as it was. A member longer than one deflate block is
// deflated on threads threads. Notes go to *messages. 0 on success, else 1.
int pack_archive(const std::string& packet, const std::vector<std::string>& files, int threads,
                 std::string* messages);

}  // namespace pelzip
