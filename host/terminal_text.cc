#include "host/terminal_text.h"

#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "host/console.h"

namespace host {

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    const auto c = static_cast<uint8_t>(byte);
    if (c < 0x80) {
      out.push_back(byte);
      continue;
    }
    // Every character of the upper half lies below U+10000.
    const char32_t u = cp437_to_unicode(c);
    // Two bytes up to 7FFh, three above: E1h is U+00DF and gives C3 9F, FEh is U+25A0 and gives E2
    // 96 A0.
    if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
  return out;
}

namespace {

// The character set the locale's name asks for, as the C library would
// read it: the first of LC_ALL, LC_CTYPE and LANG that is set.
bool locale_name_says_utf8() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value == nullptr || *value == '\0') continue;
    std::string name(value);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace

bool is_utf8_terminal(int fd) {
  if (!::isatty(fd)) return false;
  // A locale the machine does not have (a name a remote login brought
  // along) still tells what the terminal shows.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return locale_name_says_utf8();
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void write_terminal_text(int fd, std::string_view bytes) {
  const std::string converted = is_utf8_terminal(fd) ? cp437_to_utf8(bytes) : std::string(bytes);
  size_t done = 0;
  while (done < converted.size()) {
    const ssize_t w = ::write(fd, converted.data() + done, converted.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

}  // namespace host
