// The one lock of the I/O layer. What the line service thread changes (the
// queues, the driver's flags, the timer counters) is changed under it; the
// main flow takes it for every change of the shared state.
#pragma once
#include <mutex>

namespace doorio {

std::mutex& layer_mutex();

}  // namespace doorio
