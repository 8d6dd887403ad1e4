// libarchive reading from host::File, so every file the archiver reads is
// opened through the host layer.
#pragma once
#include <archive.h>

#include <string>
#include <vector>

#include "host/file.h"

namespace pelzip {

// What the read callbacks work on; must outlive the archive reader.
struct ReadSource {
  host::File* file = nullptr;
  std::vector<char> buffer;
};

// Opens a ZIP archive for reading (central directory, seekable). On
// failure returns nullptr with *error set.
struct archive* open_zip_reader(ReadSource* source, std::string* error);

}  // namespace pelzip
