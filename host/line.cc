#include "host/line.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/fd_line.h"
#include "host/fs.h"

namespace host {

std::unique_ptr<Line> open_line_spec(const std::string& spec, std::string* error) {
  if (spec == "stdio") return std::make_unique<FdLine>(0, 1, false);
  if (spec.rfind("fd:", 0) == 0) {
    char* end = nullptr;
    long n = std::strtol(spec.c_str() + 3, &end, 10);
    if (end == spec.c_str() + 3 || *end != '\0' || n < 0 || n > 65535 || ::fcntl(static_cast<int>(n), F_GETFD) < 0) {
      if (error != nullptr) *error = "no open descriptor " + spec;
      return nullptr;
    }
    int fd = static_cast<int>(n);
    return std::make_unique<FdLine>(fd, fd, false);
  }
  if (spec.empty()) {
    if (error != nullptr) *error = "no line given";
    return nullptr;
  }
  int fd;
  do {
    fd = ::open(spec.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error != nullptr) *error = "cannot open " + spec + ": " + error_text(errno);
    return nullptr;
  }
  return std::make_unique<FdLine>(fd, fd, true);
}

std::unique_ptr<Line> open_com_line(int n, std::string* error) {
  if (n < 1) {
    if (error != nullptr) *error = "no such port COM" + std::to_string(n);
    return nullptr;
  }
  std::string var = "PELORIN_COM" + std::to_string(n);
  std::string spec = env(var.c_str());
  if (spec.empty()) spec = "/dev/ttyS" + std::to_string(n - 1);
  return open_line_spec(spec, error);
}

}  // namespace host
