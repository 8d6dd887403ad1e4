/*
 * Turns a textual setting into an open line, choosing between a plain descriptor line and a telnet
 * line. COM numbers are first translated to a setting, from the environment or a default device
 * path, and then take the same route. Failures return nullptr and fill the error text if the
 * caller passed a place for it.
 */
#include "host/line.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/fd_line.h"
#include "host/fs.h"
#include "host/telnet_line.h"

namespace host {

namespace {

// "fd:N" naming an open descriptor: N, else -1.
int inherited_fd(const std::string& setting) {
  if (setting.rfind("fd:", 0) != 0) return -1;
  char* end = nullptr;
  long n = std::strtol(setting.c_str() + 3, &end, 10);
  // Rejects "fd:" without digits, trailing text as in "fd:3x", and numbers that are not open now.
  // The range is checked before the cast to int.
  if (end == setting.c_str() + 3 || *end != '\0' || n < 0 || n > 65535 || ::fcntl(static_cast<int>(n), F_GETFD) < 0) {
    return -1;
  }
  return static_cast<int>(n);
}

}  // namespace

std::unique_ptr<Line> open_line_spec(const std::string& setting, std::string* error) {
  if (setting == "stdio") return std::make_unique<FdLine>(0, 1, false);
  if (setting == "telnet") return std::make_unique<TelnetLine>(0, 1);
  const bool telnet = setting.rfind("telnet:", 0) == 0;
  // For "telnet:fd:5" this leaves "fd:5", so both kinds share the descriptor parsing.
  const std::string rest = telnet ? setting.substr(7) : setting;
  if (rest.rfind("fd:", 0) == 0) {
    int fd = inherited_fd(rest);
    if (fd < 0) {
      if (error != nullptr) *error = "no open descriptor " + setting;
      return nullptr;
    }
    if (telnet) return std::make_unique<TelnetLine>(fd, fd);
    return std::make_unique<FdLine>(fd, fd, false);
  }
  if (telnet) {
    if (error != nullptr) *error = "not a telnet line: " + setting;
    return nullptr;
  }
  if (setting.empty()) {
    if (error != nullptr) *error = "no line given";
    return nullptr;
  }
  int fd;
  do {
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
    // open from waiting for carrier.
    fd = ::open(setting.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error != nullptr) *error = "cannot open " + setting + ": " + error_text(errno);
    return nullptr;
  }
  return std::make_unique<FdLine>(fd, fd, true);
}

std::unique_ptr<Line> open_com_line(int n, std::string* error) {
  // Port 0 would otherwise produce the default path /dev/ttyS-1.
  if (n < 1) {
    if (error != nullptr) *error = "no such port COM" + std::to_string(n);
    return nullptr;
  }
  return open_line_spec(com_line_setting(n), error);
}

std::string com_line_setting(int n) {
  std::string var = "PELORIN_COM" + std::to_string(n);
  std::string setting = env(var.c_str());
  // A variable set to nothing counts as unset; COM1 defaults to /dev/ttyS0.
  if (setting.empty()) setting = "/dev/ttyS" + std::to_string(n - 1);
  return setting;
}

}  // namespace host
