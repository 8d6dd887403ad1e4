/*
 * Converts between code page 437 and UTF-8 where the caller's bytes meet the line. Input read from
 * the line goes through the decoder, which remembers a half-received character between reads, and
 * waits in ready_ until read() has handed it on. Output is converted whole into pending_, and
 * flush() moves it to the line as fast as the line takes it. write(), wait_readable() and
 * restore() work on pending_ before anything else of their own, which keeps the output in order.
 */
#include "host/utf8_line.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

#include "host/console.h"
#include "host/terminal_text.h"

namespace host {
namespace {

// How long a closing line waits for a caller who takes nothing.
constexpr int kCloseStallMs = 3000;

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void Utf8Decoder::bad(std::string* out) {
  out->push_back('?');
  need_ = 0;
}

void Utf8Decoder::decode(const uint8_t* in, size_t n, std::string* out) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    if (need_ > 0) {
      // The narrowed range applies to the first continuation byte only; after it the full 80h-BFh
      // is allowed. E2 94 80 builds 2h, then 94h, then 2500h, which comes out as the single byte
      // C4h.
      if (b >= low_ && b <= high_) {
        code_ = (code_ << 6) | (b & 0x3F);
        low_ = 0x80;
        high_ = 0xBF;
        if (--need_ == 0) {
          const int c = unicode_to_cp437(code_);
          out->push_back(c < 0 ? '?' : static_cast<char>(c));
        }
        continue;
      }
      bad(out);  // the character broke off; this byte starts afresh
    }
    if (b < 0x80) {
      out->push_back(static_cast<char>(b));
    } else if (b >= 0xC2 && b <= 0xDF) {
      // Every lead sets the range: a broken character may have left its own.
      code_ = b & 0x1F;
      need_ = 1;
      low_ = 0x80;
      high_ = 0xBF;
    } else if (b >= 0xE0 && b <= 0xEF) {
      // No overlong forms, no surrogates.
      code_ = b & 0x0F;
      need_ = 2;
      // After E0h a byte below A0h would encode a value under 800h, which has a shorter form;
      // after EDh a byte above 9Fh would give D800h-DFFFh.
      low_ = b == 0xE0 ? 0xA0 : 0x80;
      high_ = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      code_ = b & 0x07;
      need_ = 3;
      // F0h followed by less than 90h would be under 10000h, and F4h followed by more than 8Fh
      // would be over 10FFFFh.
      low_ = b == 0xF0 ? 0x90 : 0x80;
      high_ = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      bad(out);  // a continuation byte alone, C0h, C1h, F5h-FFh
    }
  }
}

bool utf8_terminal_type(std::string_view type) {
  std::string t;
  for (char c : type) t.push_back(lower(c));
  const auto starts = [&](std::string_view p) { return t.compare(0, p.size(), p) == 0; };
  if (starts("xterm") || starts("screen") || starts("tmux") || starts("rxvt")) return true;
  // These are whole names, not prefixes: VT102 and linux2 do not match.
  if (t == "linux" || t == "vt100" || t == "vt220" || t == "putty" || starts("putty-")) return true;
  return false;
}

void CharsetLine::set_charset(Charset c) { charset_ = c; }

bool CharsetLine::utf8() const {
  switch (charset_) {
    case Charset::kCp437:
      return false;
    case Charset::kUtf8:
      return true;
    case Charset::kByTerminalType:
      break;
  }
  return utf8_terminal_type(line_->terminal_type());
}

bool CharsetLine::flush() {
  size_t sent = 0;
  bool ok = true;
  while (sent < pending_.size()) {
    const int n = line_->write(reinterpret_cast<const uint8_t*>(pending_.data() + sent),
                               static_cast<int>(std::min<size_t>(pending_.size() - sent, 1 << 16)));
    if (n < 0) {
      ok = false;
      break;
    }
    // Zero means the line is full for now; the rest stays in pending_ instead of being retried in
    // a tight loop.
    if (n == 0) break;
    sent += static_cast<size_t>(n);
  }
  // What went out is dropped even when a later write failed, so no byte is sent twice.
  pending_.erase(0, sent);
  return ok;
}

int CharsetLine::write(const uint8_t* buf, int n) {
  if (!flush()) return -1;
  // Returning 0 while older output waits makes the writer offer the same bytes again later.
  if (!pending_.empty()) return 0;
  if (n <= 0) return 0;
  if (!utf8()) return line_->write(buf, n);
  pending_ = cp437_to_utf8(std::string_view(reinterpret_cast<const char*>(buf), static_cast<size_t>(n)));
  if (!flush()) return -1;
  // The count is in code page 437 bytes, and all are accepted once converted: two C4h bytes become
  // six bytes of UTF-8, and the result is 2 even if none has left yet.
  return n;
}

int CharsetLine::read(uint8_t* buf, int n) {
  if (n <= 0) return 0;
  if (ready_.empty()) {
    const bool convert = utf8();
    // A character half received before conversion was switched off must not join bytes that arrive
    // after it is switched on again.
    if (!convert && decoding_) decoder_.reset();
    decoding_ = convert;
    const int r = line_->read(buf, n);
    if (r <= 0 || !convert) return r;
    decoder_.decode(buf, static_cast<size_t>(r), &ready_);
  }
  // A broken character can give one byte more than its chunk held.
  const size_t k = std::min(ready_.size(), static_cast<size_t>(n));
  std::copy(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(k), buf);
  ready_.erase(0, k);
  return static_cast<int>(k);
}

bool CharsetLine::wait_readable(int timeout_ms) {
  // Converted input already held counts as readable, even when the line itself has nothing more.
  if (!ready_.empty()) return true;
  flush();
  return line_->wait_readable(timeout_ms);
}

void CharsetLine::restore() {
  // The limit runs from the last byte taken, not from the start, so a slow caller who keeps taking
  // output gets all of it.
  int64_t last_progress = now_ms();
  while (!pending_.empty()) {
    const size_t before = pending_.size();
    if (!flush()) break;
    if (pending_.empty()) break;
    if (pending_.size() != before) last_progress = now_ms();
    const int64_t left = last_progress + kCloseStallMs - now_ms();
    if (left <= 0) break;
    // Each wait is at most 100 ms, after which flush() tries again. A line without a descriptor
    // polls nothing, which makes the call a plain pause.
    struct pollfd p = {line_->output_fd(), POLLOUT, 0};
    ::poll(&p, line_->output_fd() >= 0 ? 1 : 0, static_cast<int>(std::min<int64_t>(left, 100)));
  }
  pending_.clear();
}

}  // namespace host
