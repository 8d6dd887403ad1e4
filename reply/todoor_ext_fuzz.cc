// libFuzzer target: a reply packet's TODOOR.EXT as the caller's reader sends it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reply/todoor_ext.h"

// Traps when a decoded request breaks a promise of read_todoor, which the fuzzer reports as a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  int last_line = 0;
  for (const reply::ToDoorRequest& r : reply::read_todoor(file)) {
    // A line yields at most one request and uses at least one input byte, so numbers rise strictly
    // and stay within size.
    bool ok = r.line > last_line && static_cast<size_t>(r.line) <= size;
    last_line = r.line;
    if (r.kind != reply::ToDoorKind::kMalformed) ok = ok && r.conference >= 1 && r.conference <= 255;
    if (r.kind == reply::ToDoorKind::kAdd) ok = ok && r.scan_mode >= 1 && r.scan_mode <= 3;
    if (r.kind == reply::ToDoorKind::kReset) ok = ok && r.count >= 0 && (r.has_count || r.count == 0);
    if (!ok) __builtin_trap();
  }
  return 0;
}
