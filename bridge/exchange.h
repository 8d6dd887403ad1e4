// The exchange folder a node's board shares with the bridge: the board's
// door entry leaves DOOR.REQ there, the bridge answers with DOOR.END.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

inline constexpr char kRequestName[] = "DOOR.REQ";
inline constexpr char kDoneName[] = "DOOR.END";
// The code DOOR.END holds when the door was not run.
inline constexpr int kNotRun = 255;

struct DoorRequest {
  std::string drop_file;  // as the board wrote it (a DOS path)
  std::string argument;   // the optional second line; empty when none
};

// The lines of DOOR.REQ (CR LF or LF ends, trailing blanks dropped);
// nullopt when the first line is empty.
std::optional<DoorRequest> parse_request(std::string_view text);

// The host path of a drop file named by a DOS path with a drive letter
// (or a leading backslash, drive C) through PELORIN_DRIVE_x. Empty, with
// *why set, when the drive is not mapped, the file is missing or the path
// leads outside the drive's folder (".." or a link).
std::string drop_file_host_path(const std::string& dos_path, std::string* why);

// The port n of line 1 of a DOOR.SYS ("COMn:", n 1-9); 0 with *why set
// when the file cannot be read or names no port (COM0: is local).
int drop_file_port(const std::string& host_path, std::string* why);

// Empty when the folder exists and files can be made in it; else what is wrong.
std::string check_exchange_folder(const std::string& dir);

// Takes the request out of the folder: its text, or nullopt when there is
// none or its last line has not ended yet. The file is removed so that it is never taken twice.
std::optional<std::string> take_request(const std::string& dir);

// Writes DOOR.END holding code, whole or not at all (the board may be
// looking for it). False with *why set when it cannot be written.
bool write_done(const std::string& dir, int code, std::string* why);

}  // namespace bridge
