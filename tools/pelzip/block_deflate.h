// One raw deflate stream made of blocks deflated on several threads: each
// block is primed with the 32 KiB of input before it, so it compresses
// nearly as well as one long stream, and ends on a byte boundary (a sync
// flush; the last one finishes the stream), so the blocks' outputs are
// simply written one after another. The bytes do not depend on the number
// of threads.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelzip {

constexpr int64_t kDeflateBlock = int64_t{128} << 10;

// Bytes read into buf, at most n (0 at the end, -1 on an error the source reports itself).
using ReadFn = std::function<int64_t(char* buf, int64_t n)>;
// False on an error the sink reports itself.
using WriteFn = std::function<bool(const char* data, int64_t n)>;

struct DeflateOutcome {
  bool ok = false;
  uint32_t crc = 0;    // CRC-32 of the input
  uint64_t bytes = 0;  // input bytes
  std::string error;   // the deflater's own failure (empty when the source or sink failed)
};

struct DeflateBlock;
class Deflater;

// Deflates stream after stream. With one thread everything happens in the
// caller; with more, that many workers deflate while the caller reads and
// writes. They are started with the first stream longer than one block and
// kept for the next ones.
class BlockDeflater {
 public:
  BlockDeflater(int threads, int level);
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  DeflateOutcome deflate(const ReadFn& read, const WriteFn& write);

 private:
  // Starts the workers the first time (none for one thread).
  bool has_workers();
  void work();
  std::unique_ptr<DeflateBlock> spare_block();

  const int threads_;
  const int level_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::deque<DeflateBlock*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  bool workers_tried_ = false;
  std::vector<std::unique_ptr<DeflateBlock>> spares_;
  std::unique_ptr<Deflater> own_;  // the caller's, for the blocks it deflates itself
};

// The thread count a packer uses by default: the machine's cores.
int default_threads();

}  // namespace pelzip
