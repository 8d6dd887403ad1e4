/*
 * Handles the files through which a board asks for the door and learns how it ended. A request
 * passes through take_request, parse_request, drop_file_host_path and drop_file_port in turn, each
 * using what the one before produced, and write_done leaves the answer. Nothing is remembered
 * between calls, and failures come back as values or text for the caller to report.
 */
#include "bridge/exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/file.h"
#include "host/fs.h"
#include "host/path.h"

namespace bridge {
namespace {

// Cuts one line off the front of *text: "A \r\nB" yields "A" and leaves "B". The result points
// into the same buffer, and used-up text yields an empty line, which is how a missing argument
// becomes empty.
std::string_view next_line(std::string_view* text) {
  size_t end = text->find('\n');
  std::string_view line = text->substr(0, end);
  *text = end == std::string_view::npos ? std::string_view() : text->substr(end + 1);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// Resolves links and ".." to the actual location. Empty when the path does not exist.
std::string real(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace

std::optional<DoorRequest> parse_request(std::string_view text) {
  DoorRequest r;
  r.drop_file = std::string(next_line(&text));
  r.argument = std::string(next_line(&text));
  // Only the drop file is required; lines after the second are ignored.
  if (r.drop_file.empty()) return std::nullopt;
  return r;
}

std::string drop_file_host_path(const std::string& dos_path, std::string* why) {
  char drive = 0;
  // The casts are needed because isalpha and toupper are undefined for negative char values.
  if (dos_path.size() >= 2 && dos_path[1] == ':' && std::isalpha(static_cast<unsigned char>(dos_path[0]))) {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
  } else if (!dos_path.empty() && dos_path[0] == '\\') {
    drive = 'C';
  }
  if (drive == 0) {
    *why = "the drop file " + dos_path + " is not a DOS path with a drive";
    return {};
  }
  const std::string root = host::env((std::string("PELORIN_DRIVE_") + drive).c_str());
  auto mapped = host::resolve_path(dos_path);
  if (root.empty() || !mapped) {
    *why = std::string("drive ") + drive + ": of " + dos_path + " is not mapped (PELORIN_DRIVE_" + drive + ")";
    return {};
  }
  // Both paths are resolved before they are compared, so a link or ".." cannot hide where the file
  // really lies.
  std::string file = real(*mapped);
  const std::string top = real(root);
  struct stat st;
  if (file.empty() || top.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "the drop file " + dos_path + " (" + *mapped + ") is missing";
    return {};
  }
  // The closing slash keeps /d/cx/F from passing as a file under /d/c. The root already ends in
  // one.
  const std::string prefix = top == "/" ? top : top + "/";
  if (file.compare(0, prefix.size(), prefix) != 0) {
    *why = "the drop file " + dos_path + " leads outside drive " + drive + ": (" + file + ")";
    return {};
  }
  return file;
}

int drop_file_port(const std::string& host_path, std::string* why) {
  std::string text;
  if (!host::read_file(host_path, &text)) {
    *why = "the drop file " + host_path + " cannot be read";
    return 0;
  }
  std::string_view rest = text;
  std::string_view line = next_line(&rest);
  // Setting bit 20h folds the letters to lower case, so "com2:" gives 2. "COM10:" fails, because
  // its fifth character is not a colon.
  if (line.size() >= 5 && (line[0] | 0x20) == 'c' && (line[1] | 0x20) == 'o' && (line[2] | 0x20) == 'm' &&
      line[3] >= '1' && line[3] <= '9' && line[4] == ':') {
    return line[3] - '0';
  }
  *why = "the drop file " + host_path + " names no COM port on its first line";
  return 0;
}

std::string check_exchange_folder(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return "exchange folder " + dir + ": " + host::error_text(errno);
  if (!S_ISDIR(st.st_mode)) return "exchange folder " + dir + ": not a directory";
  if (!host::is_writable_directory(dir)) return "exchange folder " + dir + ": not writable";
  return {};
}

std::optional<std::string> take_request(const std::string& dir) {
  // The board may have written the name in any case.
  const std::string path = host::resolve_path(host::join_path(dir, kRequestName)).value_or("");
  std::string text;
  // Until its last line has ended the board may still be writing it.
  if (!host::read_file(path, &text) || text.empty() || text.back() != '\n') return std::nullopt;
  ::unlink(path.c_str());
  return text;
}

bool write_done(const std::string& dir, int code, std::string* why) {
  const std::string path = host::join_path(dir, kDoneName);
  // The temporary file sits in the same folder because rename replaces a file in one step only
  // within one file system.
  const std::string temp = host::join_path(dir, ".DOOR.END.tmp");
  const std::string text = std::to_string(code) + "\r\n";
  if (!host::write_file(temp, text) || ::rename(temp.c_str(), path.c_str()) != 0) {
    *why = "cannot write " + path + ": " + host::error_text(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace bridge
