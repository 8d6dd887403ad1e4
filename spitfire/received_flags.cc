#include "spitfire/received_flags.h"

#include <utility>

#include "spitfire/message_base.h"

namespace spitfire {
namespace {

// Flags handed over at a time: few enough that the thread starts early,
// enough that waking it costs little next to the writes.
constexpr size_t kBatchFlags = 256;
// Flags waiting at most before mark() waits for the thread, so that memory
// stays small if the disk stalls.
constexpr size_t kMaxQueuedFlags = 16384;

}  // namespace

ReceivedFlagWriter::~ReceivedFlagWriter() {
  finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
}

bool ReceivedFlagWriter::start(const host::File& ptr) {
  end_file();
  filling_.ptr = std::make_shared<host::File>(ptr.duplicate());
  if (filling_.ptr->is_open()) return true;
  filling_.ptr.reset();
  start_failed_ = true;
  return false;
}

void ReceivedFlagWriter::mark(int64_t record_offset) {
  if (!filling_.ptr) return;
  filling_.offsets.push_back(record_offset);
  if (filling_.offsets.size() >= kBatchFlags) hand_over();
}

void ReceivedFlagWriter::end_file() {
  hand_over();
  filling_.ptr.reset();
}

bool ReceivedFlagWriter::finish() {
  end_file();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return queued_flags_ == 0; });
  const bool ok = !failed_ && !start_failed_;
  failed_ = start_failed_ = false;
  return ok;
}

// The flags filled so far go to the thread, which is started the first
// time; the file stays for the flags marked after them.
void ReceivedFlagWriter::hand_over() {
  if (filling_.offsets.empty()) return;
  Batch batch{filling_.ptr, std::move(filling_.offsets)};
  filling_.offsets.clear();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return queued_flags_ < kMaxQueuedFlags; });
    queued_flags_ += batch.offsets.size();
    queue_.push_back(std::move(batch));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  work_.notify_one();
}

void ReceivedFlagWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Batch batch = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const bool ok = write_flags(batch);
    const size_t n = batch.offsets.size();
    batch = Batch{};  // the last batch of a file closes it, outside the lock
    lock.lock();
    if (!ok) failed_ = true;
    queued_flags_ -= n;
    done_.notify_all();
  }
}

bool ReceivedFlagWriter::write_flags(const Batch& batch) {
  const uint8_t one = 1;
  bool ok = true;
  for (const int64_t offset : batch.offsets) {
    if (batch.ptr->write_at(offset + kReceivedOffset, &one, 1) != 1) ok = false;
  }
  return ok;
}

}  // namespace spitfire
