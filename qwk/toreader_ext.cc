/*
 * Builds the list in one string, skipping areas whose scan mode is outside 1 to 3, which also
 * keeps the letter lookup in range.
 */
#include "qwk/toreader_ext.h"

namespace qwk {

std::string toreader_text(std::span<const ToReaderArea> areas) {
  std::string out;
  for (const ToReaderArea& a : areas) {
    if (a.scan_mode < 1 || a.scan_mode > 3) continue;
    out += "AREA ";
    out += std::to_string(a.number);
    out += ' ';
    out += "apg"[a.scan_mode - 1];
    if (a.forced) out += 'F';
    out += a.echo ? 'E' : 'L';
    out += a.public_only ? 'O' : 'X';
    out += "\r\n";
  }
  return out;
}

}  // namespace qwk
