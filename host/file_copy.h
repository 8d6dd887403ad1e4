// Files that must appear whole or not at all: written under a temporary
// name beside their place and renamed into it when complete.
#pragma once
#include <string>
#include <string_view>

#include "host/file.h"

namespace host {

// The end of every temporary's name.
inline constexpr char kTemporarySuffix[] = ".part";

enum class Access {
  kDefault,    // read and write for everyone the umask allows
  kOwnerOnly,  // read and write for the door's user only (0600)
};

// Creates a new, empty file under a hidden temporary name in the directory
// of target (which may be a DOS path). *temp_path gets the name made. 0, or
// the system error number when it cannot be made.
int create_beside(std::string_view target, Access access, File* file, std::string* temp_path);

// Whether name is one that create_beside makes (left behind only when the
// process was killed while writing it).
bool is_temporary_name(std::string_view name);

// The process id in a name that create_beside makes
// (".<name>.<pid>.<n>.part"); 0 for any other name.
long temporary_owner(std::string_view name);

// Removes from dir the temporaries whose process is gone: a copy killed
// before its rename leaves one behind for good. Those of live processes
// stay. The number removed.
int remove_dead_temporaries(std::string_view dir);

// Copies from, from its position to its end, onto to at its position: in the
// kernel (copy_file_range) where the two files allow it, else through a
// buffer. 0, or the system error number of the read or write that failed;
// *write_failed tells which side it was.
int copy_contents(File& from, File& to, bool* write_failed);

// Whether a file made for access would get the mode and owner that the
// file at path has: then a hard link of it serves as well as a copy (a link
// shares them). kDefault is what the umask leaves of 0666.
bool mode_fits(std::string_view path, Access access);

// Makes the file at path readable and writable by the door's user only
// (0600). 0, or the system error number.
int restrict_to_owner(std::string_view path);

// Puts a hard link of from at to. With replace, through a hidden temporary
// name beside to that is renamed over it, so to is always whole; without,
// an existing to stays untouched and the link fails with EEXIST. 0, or the
// system error number (EXDEV when the two are on different file systems).
int link_into_place(std::string_view from, std::string_view to, bool replace);

// Renames from to to. Without replace an existing to stays untouched and
// the rename fails with EEXIST. 0, or the system error number.
int rename_into_place(std::string_view from, std::string_view to, bool replace);

}  // namespace host
