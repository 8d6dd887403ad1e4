// Turns DOS paths from the BBS's files and the sysop into host paths.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Resolves a DOS path ("C:\SF\MSGS\", "\SF\X.DAT", "NAME.DAT") or a native
// path to a host path. A drive letter maps through PELORIN_DRIVE_<letter>;
// backslashes become "/"; a leading backslash means drive C. An element that
// does not exist as written is looked up without regard to case (unique
// match). Returns nullopt when the drive has no mapping. A trailing
// separator is kept.
std::optional<std::string> resolve_path(std::string_view path);

// resolve_path, or a path that names nothing when it does not resolve, so
// the caller's own "missing file" handling follows.
std::string resolve_or_missing(std::string_view path);

// Joins a directory (ending in "/" or not) and a name.
std::string join_path(std::string_view dir, std::string_view name);

}  // namespace host
