// The blocks are read and written in order by the calling thread; the
// workers only deflate. A stream of one block is deflated by the caller.
#include "tools/pelzip/block_deflate.h"

#include <zlib.h>

#include <cstring>
#include <system_error>

namespace pelzip {

constexpr int64_t kWindow = int64_t{32} << 10;  // what a deflate back-reference can reach

struct DeflateBlock {
  std::vector<unsigned char> in = std::vector<unsigned char>(kWindow + kDeflateBlock);  // window, then the block
  int64_t window = 0;
  int64_t length = 0;
  bool last = false;
  // Left uninitialised, so that only the pages deflate writes become
  // resident (text deflates to a fifth of the room a block is given).
  std::unique_ptr<unsigned char[]> out;
  size_t out_room = 0;
  int64_t out_length = 0;
  uint32_t crc = 0;
  bool done = false;
  bool failed = false;

  unsigned char* data() { return in.data() + window; }
  // More room, keeping the first used bytes.
  void grow_out(size_t room, size_t used) {
    std::unique_ptr<unsigned char[]> bigger = std::make_unique_for_overwrite<unsigned char[]>(room);
    if (used > 0) std::memcpy(bigger.get(), out.get(), used);
    out = std::move(bigger);
    out_room = room;
  }
};

// A raw deflate stream (no zlib or gzip wrapper: ZIP members are raw),
// reset for every block.
class Deflater {
 public:
  explicit Deflater(int level) {
    ok_ = deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool run(DeflateBlock* b) {
    if (!ok_ || deflateReset(&z_) != Z_OK) return false;
    if (b->window > 0 && deflateSetDictionary(&z_, b->in.data(), static_cast<uInt>(b->window)) != Z_OK) return false;
    b->crc = static_cast<uint32_t>(crc32(0, b->data(), static_cast<uInt>(b->length)));
    // A sync flush adds an empty stored block to the bound of a finished stream.
    const size_t room = deflateBound(&z_, static_cast<uLong>(b->length)) + 16;
    if (b->out_room < room) b->grow_out(room, 0);
    z_.next_in = b->data();
    z_.avail_in = static_cast<uInt>(b->length);
    z_.next_out = b->out.get();
    z_.avail_out = static_cast<uInt>(b->out_room);
    const int flush = b->last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      const int r = deflate(&z_, flush);
      if (r == Z_STREAM_ERROR) return false;
      if (b->last ? r == Z_STREAM_END : z_.avail_in == 0 && z_.avail_out > 0) break;
      const size_t used = b->out_room - z_.avail_out;
      b->grow_out(2 * b->out_room, used);
      z_.next_out = b->out.get() + used;
      z_.avail_out = static_cast<uInt>(b->out_room - used);
    }
    b->out_length = static_cast<int64_t>(b->out_room - z_.avail_out);
    return true;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
};

namespace {

// Fills the block after its window: a short block only at the end of the input.
bool fill(DeflateBlock* b, const ReadFn& read) {
  b->length = 0;
  while (b->length < kDeflateBlock) {
    const int64_t n = read(reinterpret_cast<char*>(b->data() + b->length), kDeflateBlock - b->length);
    if (n < 0) return false;
    if (n == 0) break;
    b->length += n;
  }
  return true;
}

}  // namespace

BlockDeflater::BlockDeflater(int threads, int level) : threads_(threads < 1 ? 1 : threads), level_(level) {}

BlockDeflater::~BlockDeflater() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

bool BlockDeflater::has_workers() {
  if (threads_ < 2) return false;
  if (!workers_tried_) {
    workers_tried_ = true;
    // Fewer threads than asked for, down to none, when the system refuses more.
    for (int i = 0; i < threads_; ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  return !workers_.empty();
}

void BlockDeflater::work() {
  Deflater deflater(level_);
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    DeflateBlock* b = queue_.front();
    queue_.pop_front();
    lock.unlock();
    const bool ok = deflater.run(b);
    lock.lock();
    b->failed = !ok;
    b->done = true;
    block_done_.notify_one();
  }
}

std::unique_ptr<DeflateBlock> BlockDeflater::spare_block() {
  if (spares_.empty()) return std::make_unique<DeflateBlock>();
  std::unique_ptr<DeflateBlock> b = std::move(spares_.back());
  spares_.pop_back();
  b->done = b->failed = b->last = false;
  return b;
}

DeflateOutcome BlockDeflater::deflate(const ReadFn& read, const WriteFn& write) {
  DeflateOutcome result;
  if (!own_) own_ = std::make_unique<Deflater>(level_);
  Deflater& own = *own_;
  std::deque<std::unique_ptr<DeflateBlock>> pending;  // in stream order
  bool ok = true;

  // Writes the oldest pending block once it is deflated.
  auto retire = [&] {
    DeflateBlock* b = pending.front().get();
    {
      std::unique_lock lock(mutex_);
      block_done_.wait(lock, [b] { return b->done; });
    }
    if (b->failed) {
      result.error = "deflate failed";
      ok = false;
    } else if (ok) {
      result.crc = static_cast<uint32_t>(crc32_combine(result.crc, b->crc, static_cast<z_off_t>(b->length)));
      result.bytes += static_cast<uint64_t>(b->length);
      ok = write(reinterpret_cast<const char*>(b->out.get()), b->out_length);
    }
    spares_.push_back(std::move(pending.front()));
    pending.pop_front();
  };

  std::unique_ptr<DeflateBlock> current = spare_block();
  current->window = 0;
  ok = fill(current.get(), read);
  while (ok) {
    // The next block is read first, to know whether this one is the last.
    std::unique_ptr<DeflateBlock> next = spare_block();
    const int64_t have = current->window + current->length;
    next->window = have < kWindow ? have : kWindow;
    std::memcpy(next->in.data(), current->in.data() + (have - next->window), static_cast<size_t>(next->window));
    if (!fill(next.get(), read)) {
      ok = false;
      break;
    }
    current->last = next->length == 0;
    // A stream of one block is deflated here, with no hand-over.
    if ((current->last && pending.empty()) || !has_workers()) {
      current->failed = !own.run(current.get());
      current->done = true;
    } else {
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(current.get());
      }
      work_ready_.notify_one();
    }
    pending.push_back(std::move(current));
    const bool last = pending.back()->last;
    // Room for as many blocks again as there are workers: one worker that
    // the system holds back does not stop the others at once.
    const size_t in_flight = workers_.empty() ? 1 : 2 * workers_.size() + 2;
    while (!pending.empty() && (last || pending.size() >= in_flight)) retire();
    if (last) {
      spares_.push_back(std::move(next));
      break;
    }
    current = std::move(next);
  }
  // After a failure the blocks handed over are still waited for: a worker may be deflating them.
  while (!pending.empty()) retire();
  result.ok = ok;
  return result;
}

int default_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace pelzip
