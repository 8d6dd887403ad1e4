// Shows an unpacked packet the way a sysop wants to check it: the control
// file as it stands and one line per message header.
#include <cstdio>
#include <string>

#include "host/file.h"
#include "host/path.h"
#include "qwk/qwk_header.h"
#include "tools/qwktool/qwktool.h"

namespace qwktool {

// Reads the two files of an unpacked packet whole, copies the control file to stdout without its
// carriage returns, then steps through the message file from header to header, using each header's
// block count to find the next. It returns 0 when the walk ends and 1 when a file can't be read or
// a count is below 1. At most limit headers are listed.
int show_packet(const std::string& dir, int limit) {
  std::string control;
  if (!host::read_file(host::join_path(dir, "CONTROL.DAT"), &control)) {
    std::fprintf(stderr, "qwktool: no CONTROL.DAT in %s\n", dir.c_str());
    return 1;
  }
  std::printf("--- CONTROL.DAT\n");
  for (char c : control) {
    if (c != '\r') std::putchar(c);
  }
  std::string messages;
  if (!host::read_file(host::join_path(dir, "MESSAGES.DAT"), &messages)) {
    std::fprintf(stderr, "qwktool: no MESSAGES.DAT in %s\n", dir.c_str());
    return 1;
  }
  std::printf("--- MESSAGES.DAT: %zu blocks\n", messages.size() / qwk::kBlockSize);
  std::printf("%-5s %-6s %-8s %-5s %-20s %-20s %s\n", "Conf", "Number", "Date", "Time", "From", "To", "Subject");
  size_t pos = qwk::kBlockSize;  // block 0 is the packet's own banner
  int shown = 0;
  while (pos + qwk::kBlockSize <= messages.size() && shown < limit) {
    qwk::QwkMessageHeader h = qwk::decode_header(std::string_view(messages).substr(pos));
    int64_t blocks = qwk::field_number(h.block_count);
    // The count includes the header block, so 1 is the smallest value that moves pos forward;
    // without this check a 0 would print the same header until limit.
    if (blocks < 1) {
      std::printf("(damaged header at block %zu)\n", pos / qwk::kBlockSize);
      return 1;
    }
    std::printf("%-5u %-6s %-8s %-5s %-20.20s %-20.20s %s\n", h.conference, qwk::trim_field(h.number).c_str(),
                h.date.c_str(), h.time.c_str(), qwk::trim_field(h.from).c_str(), qwk::trim_field(h.to).c_str(),
                qwk::trim_field(h.subject).c_str());
    pos += static_cast<size_t>(blocks) * qwk::kBlockSize;
    ++shown;
  }
  return 0;
}

}  // namespace qwktool
