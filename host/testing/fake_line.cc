/*
 * Plays the caller's line in memory: reads drain queued input and writes collect in a buffer,
 * neither of them waiting.
 */
#include <algorithm>
#include <cstring>

#include "host/testing/fake_line.h"

namespace host {

int FakeLine::read(uint8_t* buf, int n) {
  // Queued bytes are still delivered after a hang-up or lost carrier; only then does -1 follow.
  if (input_.empty()) return hung_up_ || !carrier_ ? -1 : 0;
  int k = std::min<int>(n, static_cast<int>(input_.size()));
  if (k <= 0) return 0;
  std::memcpy(buf, input_.data(), static_cast<size_t>(k));
  input_.erase(0, static_cast<size_t>(k));
  return k;
}

int FakeLine::write(const uint8_t* buf, int n) {
  if (hung_up_ || !carrier_) return -1;
  // With a limit of 3, ten bytes offered give a short write of 3.
  int k = std::min(n, write_limit_);
  if (k <= 0) return 0;
  output_.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(k));
  return k;
}

}  // namespace host
