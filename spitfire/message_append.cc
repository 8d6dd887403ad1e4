// Writer side of the message base: appending one message.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/clock.h"
#include "host/fs.h"
#include "host/status.h"
#include "records/text_entries.h"
#include "services/text_table.h"
#include "spitfire/bytes.h"
#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"

namespace spitfire {

namespace {

constexpr int64_t kIdxLockLength = kIndexRecordSize;
constexpr int64_t kDatLockLength = 32767;
constexpr int64_t kPtrLockLength = kHeaderRecordSize;
constexpr int64_t kMaxFirstBlock = 65535;

// One region lock past a file's end, released when it goes out of scope.
class EndLock {
 public:
  EndLock() = default;
  EndLock(const EndLock&) = delete;
  EndLock& operator=(const EndLock&) = delete;
  ~EndLock() { release(); }

  // Locks length bytes at the file's current end. Another node may append
  // between reading the length and getting the lock; then the lock no longer
  // covers the end and is taken again at the new end.
  //
  // expected is where the last append through this handle left the end:
  // while no other node appended since, a lock there and one look at the
  // length suffice. With end_known the caller already knows that no other
  // node appended (see take_end_locks), and a lock at expected is enough.
  bool take(host::File& file, int64_t length, int64_t deadline_ms, int64_t expected = -1, bool end_known = false) {
    if (expected >= 0 && file.lock_region(expected, length)) {
      if (end_known || file.end_offset() == expected) {
        hold(file, expected, length);
        return true;
      }
      file.unlock_region(expected, length);
    }
    for (;;) {
      const int64_t at = file.end_offset();
      if (at < 0) return false;
      if (!file.lock_region_wait(at, length, deadline_ms - host::clock().monotonic_ms())) return false;
      if (file.end_offset() == at) {
        hold(file, at, length);
        return true;
      }
      file.unlock_region(at, length);
      if (host::clock().monotonic_ms() >= deadline_ms) return false;
    }
  }

  void release() {
    if (file_ != nullptr) file_->unlock_region(offset_, length_);
    file_ = nullptr;
  }

  // The file's length when the lock was taken. While it is held no other
  // writer can append, so it is still the length.
  int64_t at() const { return offset_; }

 private:
  void hold(host::File& file, int64_t offset, int64_t length) {
    file_ = &file;
    offset_ = offset;
    length_ = length;
  }

  host::File* file_ = nullptr;
  int64_t offset_ = 0;
  int64_t length_ = 0;
};

// Positioned reads and writes: one system call each, whatever the file
// position.
bool read_index_at(host::File& idx, int64_t i, MessageIndexRecord* r) {
  uint8_t raw[kIndexRecordSize];
  if (idx.read_at(i * kIndexRecordSize, raw, sizeof raw) != sizeof raw) return false;
  *r = decode_index(raw);
  return true;
}

// Index of the first record numbered not below r among records [lo, hi)
// of the ascending .IDX; hi when there is none, count when a record cannot
// be read.
int64_t lower_bound_in(host::File& idx, int64_t lo, int64_t hi, int64_t count, int32_t r, MessageIndexRecord* found) {
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    MessageIndexRecord rec;
    if (!read_index_at(idx, mid, &rec)) return count;
    if (rec.number < r) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < count && !read_index_at(idx, lo, found)) return count;
  return lo;
}

// Index of the first record numbered not below r in the ascending .IDX of
// count records whose last number is last; count when there is none or a
// record cannot be read. A base numbers its messages one after another, so
// r stands last - r records before the end unless messages were taken out:
// the record there and the one before it, read at once, settle most
// searches, and otherwise tell which side the binary search takes.
int64_t lower_bound_number(host::File& idx, int64_t count, int32_t last, int32_t r, MessageIndexRecord* found) {
  const int64_t guess = count - 1 - (static_cast<int64_t>(last) - r);
  if (guess < 0 || guess >= count) return lower_bound_in(idx, 0, count, count, r, found);
  const int64_t first = guess > 0 ? guess - 1 : 0;
  uint8_t raw[2 * kIndexRecordSize];
  const int64_t want = (guess - first + 1) * kIndexRecordSize;
  if (idx.read_at(first * kIndexRecordSize, raw, want) != want) return count;
  const MessageIndexRecord at = decode_index(raw + (guess - first) * kIndexRecordSize);
  if (at.number < r) return lower_bound_in(idx, guess + 1, count, count, r, found);
  if (guess == first || decode_index(raw).number < r) {
    *found = at;
    return guess;
  }
  // The record before the guess is not below r either: the answer is it or
  // one before it.
  return lower_bound_in(idx, 0, guess - 1, count, r, found);
}

bool write_at(host::File& f, int64_t offset, const void* data, int64_t n) { return f.write_at(offset, data, n) == n; }

AppendOutcome fail(AppendResult r, host::Status status) {
  AppendOutcome out;
  out.result = r;
  out.status = std::move(status);
  return out;
}

AppendOutcome open_failed(const ConferenceTable& t, int n) {
  return fail(AppendResult::kOpenFailed, host::Status::from_errno(base_name(t, n), records::kTextBaseUnopenedToPost));
}

// A failed write names the file and the system's reason (a full disk, most
// often), so the sysop can tell it from a damaged base.
AppendOutcome write_failed(const ConferenceTable& t, int n, const char* extension, const host::File& f) {
  return fail(AppendResult::kWriteFailed, host::Status::failed(f.error(), base_file(t, n, extension)));
}

// Where the base stands for a writer that holds the locks.
struct BaseEnds {
  int64_t ptr_records = 0;  // whole .PTR records
  int64_t complete = 0;     // messages with both records (complete_messages)
  int64_t dat_size = 0;
};

BaseEnds base_ends(int64_t idx_size, int64_t dat_size, int64_t ptr_size) {
  BaseEnds e;
  e.ptr_records = std::max<int64_t>(0, ptr_size) / kHeaderRecordSize;
  e.complete = complete_messages(idx_size, ptr_size);
  e.dat_size = std::max<int64_t>(0, dat_size);
  return e;
}

// Text as stored: trailing blanks cut, at most 511 blocks.
std::string_view stored_text(std::string_view text) {
  size_t len = text.size();
  while (len > 0 && text[len - 1] == ' ') --len;
  return text.substr(0, std::min<size_t>(len, kMaxPostedText));
}

}  // namespace

std::string append_failure_line(const AppendOutcome& out) {
  const host::Status& failure = out.status;
  switch (out.result) {
    case AppendResult::kPosted:
      break;
    case AppendResult::kOpenFailed:
      return std::string(services::text(failure.entry())) + " " + failure.path();
    case AppendResult::kLockFailed:
      return "* Error during record-locking mechanism";
    case AppendResult::kReadFailed:
      return "* Error reading " + failure.path();
    case AppendResult::kWriteFailed:
      return "* Error writing " + (failure.error() != 0 ? failure.message() : failure.path());
    case AppendResult::kBaseFull:
      return "* Message base full: " + failure.path();
  }
  return {};
}

void set_post_date_time(MessageHeaderRecord* h, const char* reply_date8, const char* reply_time5, const char* today8,
                        const char* now_time8) {
  const uint8_t first = static_cast<uint8_t>(reply_date8[0]);
  if (first < '0' || first >= 0x80) {
    std::copy(today8, today8 + 8, h->date);
    std::copy(now_time8, now_time8 + 8, h->time);
  } else {
    std::copy(reply_date8, reply_date8 + 8, h->date);
    std::copy(reply_time5, reply_time5 + 5, h->time);
    h->time[5] = ':';
    h->time[6] = '0';
    h->time[7] = '0';
  }
  h->date_time_blank = ' ';
  h->date_time_length = 17;
}

AppendOutcome append_message(ConferenceTable& t, int n, const NewMessage& msg, const AppendOptions& options) {
  MessageBaseFiles files;
  if (!open_for_writing(t, n, &files)) return open_failed(t, n);
  return append_message(t, n, files, msg, options);
}

namespace {

// Takes the three end locks in the base's order, or none. False when one is
// refused within wait_ms; the ones taken are released again.
//
// Every writer takes all three locks, each at its file's end, before it
// writes any record, and writes its .IDX record first. So while the .IDX
// end is still where this appender's last append left it, and that lock is
// held, no writer has appended to any of the three files since (one that
// appended .DAT or .PTR after it would have appended .IDX after it too),
// and none is about to: the .DAT and .PTR ends are those this appender
// left, and their locks there need no second look at the lengths.
bool take_end_locks(MessageBaseFiles& f, EndLock& idx_lock, EndLock& dat_lock, EndLock& ptr_lock, int wait_ms) {
  const int64_t deadline = host::clock().monotonic_ms() + std::max(wait_ms, 0);
  if (idx_lock.take(f.idx, kIdxLockLength, deadline, f.idx_end)) {
    const bool unchanged = f.idx_end >= 0 && idx_lock.at() == f.idx_end;
    if (dat_lock.take(f.dat, kDatLockLength, deadline, f.dat_end, unchanged) &&
        ptr_lock.take(f.ptr, kPtrLockLength, deadline, f.ptr_end, unchanged)) {
      return true;
    }
  }
  ptr_lock.release();
  dat_lock.release();
  idx_lock.release();
  return false;
}

// The new message's number and thread: after the last complete message,
// and in the thread of the message it answers when that one is in the base.
struct Numbering {
  bool ok = false;    // false: the last .IDX record could not be read
  bool full = false;  // no number is left after the last one
  int32_t number = 0;
  int32_t thread_number = 0;
  int64_t referenced = -1;  // .IDX position of the answered message
};

// known_last is the last complete message's number when the appender knows
// it (it wrote that message, and nobody appended since); else it is read.
Numbering number_message(host::File& idx, int64_t idx_count, int32_t reference, std::optional<int32_t> known_last) {
  Numbering out;
  int32_t last_number = 0;
  if (known_last) {
    last_number = *known_last;
  } else if (idx_count > 0) {
    MessageIndexRecord last;
    if (!read_index_at(idx, idx_count - 1, &last)) return out;
    last_number = last.number;
  }
  out.ok = true;
  if (last_number == INT32_MAX) {  // a damaged index: no number is left
    out.full = true;
    return out;
  }
  out.number = last_number + 1;
  out.thread_number = out.number;
  if (reference > 0 && idx_count > 0) {
    MessageIndexRecord rec;
    const int64_t i = lower_bound_number(idx, idx_count, last_number, reference, &rec);
    if (i < idx_count && rec.number == reference) {
      out.thread_number = rec.thread_number;
      out.referenced = i;
    }
  }
  return out;
}

// The bytes appended to a .DAT of dat_size bytes: padding to the next
// whole block, then the text in blocks of a length byte and 127 bytes.
std::vector<uint8_t> text_blocks(std::string_view text, int64_t dat_size, int64_t first_block, int64_t blocks) {
  const int64_t pad = first_block * kTextBlockSize - dat_size;
  std::vector<uint8_t> bytes(blocks > 0 ? static_cast<size_t>(pad + blocks * kTextBlockSize) : 0, 0);
  for (int64_t b = 0; b < blocks; ++b) {
    uint8_t* block = bytes.data() + pad + b * kTextBlockSize;
    const size_t from = static_cast<size_t>(b * kBlockTextSize);
    const size_t used = std::min<size_t>(kBlockTextSize, text.size() - from);
    block[0] = static_cast<uint8_t>(used);
    std::memcpy(block + 1, text.data() + from, used);
  }
  return bytes;
}

// The header as stored: the poster's fields, and what the base decides.
MessageHeaderRecord stored_header(const MessageHeaderRecord& given, int n, const Numbering& num, int64_t first_block,
                                  int64_t blocks) {
  MessageHeaderRecord h = given;
  h.date_time_length = 17;
  h.reserved_153 = 0;
  h.reserved_154 = 0;
  h.thread_flag = num.referenced >= 0 ? 1 : 0;
  h.thread_start = 0;
  h.deleted_flag = 0;
  h.received_flag = 0;
  h.first_block = static_cast<uint16_t>(std::min(first_block, kMaxFirstBlock));
  h.block_count = static_cast<uint16_t>(blocks);
  h.conference = static_cast<uint16_t>(n);
  h.number = num.number;
  h.thread_number = num.thread_number;
  return h;
}

// The answered message becomes a thread start the first time it is answered.
void mark_thread_start(host::File& ptr, int64_t referenced, int64_t ptr_end) {
  const int64_t at = referenced * kHeaderRecordSize;
  uint8_t flag = 0;
  if (at + kHeaderRecordSize <= ptr_end && ptr.read_at(at + kThreadFlagOffset, &flag, 1) == 1 && flag == 0) {
    const uint8_t both[2] = {1, 1};
    write_at(ptr, at + kThreadFlagOffset, both, 2);
  }
}

}  // namespace

AppendOutcome append_message(ConferenceTable& t, int n, MessageBaseFiles& f, const NewMessage& msg,
                             const AppendOptions& options) {
  if (!f.dat.is_open() || !f.idx.is_open() || !f.ptr.is_open()) {
    return open_failed(t, n);
  }

  // Locks first, then the last number: holding the region past the .IDX end
  // is what keeps two nodes from numbering two messages alike.
  EndLock idx_lock, dat_lock, ptr_lock;
  if (options.locking == Locking::kRegionLocks &&
      !take_end_locks(f, idx_lock, dat_lock, ptr_lock, options.lock_wait_ms)) {
    return fail(AppendResult::kLockFailed, host::Status::from_errno(base_name(t, n)));
  }

  // The new message follows the last complete one: its .IDX record and its
  // header take the places of orphans (a record of one file without its
  // partner in the other, left by a writer that died or a file cut short),
  // so .IDX and .PTR records stay in step. Text blocks without a header stay
  // where they are.
  const BaseEnds ends = options.locking == Locking::kRegionLocks
                            ? base_ends(idx_lock.at(), dat_lock.at(), ptr_lock.at())
                            : base_ends(f.idx.end_offset(), f.dat.end_offset(), f.ptr.end_offset());
  const int64_t idx_count = ends.complete;
  // The last complete message is the one the last append through these
  // files wrote when the complete ones end where its .IDX record did (a
  // record is only ever written over while it has no header).
  const bool own_last = f.idx_end == idx_count * kIndexRecordSize;
  const Numbering num =
      number_message(f.idx, idx_count, msg.reference, own_last ? std::optional(f.last_number) : std::nullopt);
  // Whatever happens below, the next append looks at the ends again unless
  // this one completes.
  f.idx_end = f.dat_end = f.ptr_end = -1;
  if (!num.ok) return fail(AppendResult::kReadFailed, host::Status::failed(f.idx.error(), base_file(t, n, ".IDX")));
  if (num.full) return fail(AppendResult::kBaseFull, host::Status::failed(0, base_name(t, n)));

  // Text blocks, placed at the first whole block past the .DAT end.
  const int64_t dat_size = ends.dat_size;
  const int64_t first_block = (dat_size + kTextBlockSize - 1) / kTextBlockSize;
  const std::string_view text = stored_text(msg.text);
  const int64_t blocks = (static_cast<int64_t>(text.size()) + kBlockTextSize - 1) / kBlockTextSize;
  if (blocks > 0 && first_block > kMaxFirstBlock) {
    return fail(AppendResult::kBaseFull, host::Status::failed(0, base_name(t, n)));
  }
  const std::vector<uint8_t> dat_bytes = text_blocks(text, dat_size, first_block, blocks);

  MessageIndexRecord index;
  index.from_crc = msg.from_crc;
  index.to_crc = msg.to_crc;
  index.number = num.number;
  index.thread_number = num.thread_number;

  uint8_t idx_bytes[kIndexRecordSize];
  encode_index(index, idx_bytes);
  // A write that fails part-way leaves what a crash at that point would:
  // a partial record or an orphan, which the next writer replaces.
  if (!write_at(f.idx, idx_count * kIndexRecordSize, idx_bytes, sizeof idx_bytes)) {
    return write_failed(t, n, ".IDX", f.idx);
  }
  idx_lock.release();

  if (!dat_bytes.empty() && !write_at(f.dat, dat_size, dat_bytes.data(), static_cast<int64_t>(dat_bytes.size()))) {
    return write_failed(t, n, ".DAT", f.dat);
  }
  dat_lock.release();

  // The header stands at the position of the .IDX record just written:
  // over a header without its .IDX record, or a partial one.
  const int64_t ptr_at = idx_count * kHeaderRecordSize;
  uint8_t ptr_bytes[kHeaderRecordSize];
  encode_header(stored_header(msg.header, n, num, first_block, blocks), ptr_bytes);
  if (!write_at(f.ptr, ptr_at, ptr_bytes, sizeof ptr_bytes)) return write_failed(t, n, ".PTR", f.ptr);
  ptr_lock.release();

  if (num.referenced >= 0) mark_thread_start(f.ptr, num.referenced, ptr_at);

  f.idx_end = (idx_count + 1) * kIndexRecordSize;
  f.dat_end = dat_size + static_cast<int64_t>(dat_bytes.size());
  // Headers of a cut .IDX past the new one stay where they are.
  f.ptr_end = std::max(ptr_at + kHeaderRecordSize, ends.ptr_records * kHeaderRecordSize);
  f.last_number = num.number;

  if (n >= 1 && n <= kMaxConferences) {
    t.entries[n - 1].high_number = num.number;
  }
  AppendOutcome out;
  out.result = AppendResult::kPosted;
  out.number = num.number;
  out.thread_number = num.thread_number;
  out.linked = num.referenced >= 0;
  return out;
}

AppendOutcome MessageAppender::append(int n, const NewMessage& msg, const AppendOptions& options) {
  if (n != conference_) {
    close();
    if (!open_for_writing(*table_, n, &files_)) return open_failed(*table_, n);
    conference_ = n;
  }
  AppendOutcome out = append_message(*table_, n, files_, msg, options);
  // After a failure the next append starts from a fresh open.
  if (out.result != AppendResult::kPosted) close();
  return out;
}

void MessageAppender::close() {
  files_.dat.close();
  files_.idx.close();
  files_.ptr.close();
  conference_ = 0;
}

}  // namespace spitfire
