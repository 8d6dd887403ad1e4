// The received flags a scan sets, written by a thread of their own. Each
// flag is still one positioned one-byte write of its own record, but the
// scan goes on reading and converting messages meanwhile instead of waiting
// for every write in turn.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/file.h"

namespace spitfire {

class ReceivedFlagWriter {
 public:
  ReceivedFlagWriter() = default;
  ReceivedFlagWriter(const ReceivedFlagWriter&) = delete;
  ReceivedFlagWriter& operator=(const ReceivedFlagWriter&) = delete;
  // Writes what is queued and ends the thread.
  ~ReceivedFlagWriter();

  // The flags marked from now on go into ptr's file, through a descriptor
  // of the writer's own: ptr may be closed before they are written. False
  // (nothing will be written) when no descriptor could be had.
  bool start(const host::File& ptr);
  // Queues the flag of the header record at record_offset of that file.
  void mark(int64_t record_offset);
  // Hands the flags of that file to the thread, without waiting for them.
  void end_file();
  // Waits until every flag marked so far is written; false when a write
  // failed (or a start did) since the last call.
  bool finish();

 private:
  // Flags of one file, handed to the thread together.
  struct Batch {
    std::shared_ptr<host::File> ptr;
    std::vector<int64_t> offsets;
  };

  void hand_over();
  void run();
  static bool write_flags(const Batch& batch);

  // The scan's side.
  Batch filling_;
  bool start_failed_ = false;

  std::mutex mutex_;
  std::condition_variable work_;  // a batch queued, or the end
  std::condition_variable done_;  // the queue emptied, or room in it
  std::deque<Batch> queue_;       // under mutex_, as the next two
  size_t queued_flags_ = 0;       // in queue_ and being written
  bool failed_ = false;
  bool ending_ = false;
  std::thread thread_;  // started with the first batch
};

}  // namespace spitfire
