#include "host/probe.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host/fs.h"
#include "host/unique_fd.h"

namespace host {
namespace {

// A decimal descriptor number, as "fd:N" takes it.
bool descriptor_form(const std::string& digits) {
  if (digits.empty() || digits.size() > 5) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return std::atoi(digits.c_str()) <= 65535;
}

UniqueFd open_device(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

}  // namespace

std::string line_setting_problem(const std::string& setting) {
  if (setting == "stdio" || setting == "telnet") return "";
  const bool telnet = setting.rfind("telnet:", 0) == 0;
  const std::string rest = telnet ? setting.substr(7) : setting;
  if (rest.rfind("fd:", 0) == 0) {
    return descriptor_form(rest.substr(3)) ? "" : "\"" + rest + "\" names no descriptor (fd:N, N a number)";
  }
  if (telnet) return "not a form the door takes (telnet, telnet:fd:N)";
  if (setting.empty()) return "empty";
  const UniqueFd fd = open_device(setting);
  if (!fd) return "cannot be opened (" + error_text(errno) + ")";
  return "";
}

std::string console_setting_problem(const std::string& setting) {
  if (setting == "none") return "";
  const UniqueFd fd = open_device(setting);
  if (!fd) return "cannot be opened (" + error_text(errno) + ")";
  if (::isatty(fd.get()) == 0) return "is not a terminal";
  return "";
}

bool running_as_root() { return ::geteuid() == 0; }

std::string make_temp_directory(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return "";
  return templ;
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

}  // namespace host
