// The transfer-time estimate and the packet size behind it.
#include <cstdlib>
#include <string>

#include "doorio/doorio.h"
#include "host/file.h"
#include "transfer/transfer.h"

namespace transfer {

int32_t transfer_tenths(int32_t size, const char* baud_text) {
  // About 95 percent of 10 bits per byte: rate / 100 * 57 bytes per tenth
  // of a minute.
  int32_t r = static_cast<int32_t>(std::atol(baud_text) / 100 * 57);
  if (r <= 0 || size <= 0) return 0;
  return size / r;
}

std::string tenths_text(int32_t tenths) {
  const std::string digits = std::to_string(tenths);
  return digits.substr(0, digits.size() - 1) + "." + digits.back();  // "12.3", ".5"
}

int32_t file_size(const std::string& path) {
  host::File f;
  if (!f.open(path, host::OpenMode::kRead)) {
    doorio::door_print_local("Unable to check file size.\n");
    return 0;
  }
  int64_t n = f.size();
  f.close();
  if (n < 0) return 0;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

}  // namespace transfer
