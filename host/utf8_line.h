// A caller whose terminal speaks UTF-8: the door's code page 437 text goes
// out as UTF-8 and what the caller types comes in as code page 437, at the
// point where bytes meet the line. Bytes below 80h (control codes and
// escape sequences with them) pass as they are. A transfer program opens
// the line for itself and never passes through here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/line.h"

namespace host {

// UTF-8 typed by the caller to code page 437, one chunk at a time: a
// character split across chunks is completed by the next one. A character
// code page 437 lacks, and every malformed sequence, becomes '?'.
class Utf8Decoder {
 public:
  void decode(const uint8_t* in, size_t n, std::string* out);
  // Drops a character begun and not finished.
  void reset() { need_ = 0; }

 private:
  void bad(std::string* out);
  char32_t code_ = 0;
  int need_ = 0;        // continuation bytes still to come
  uint8_t low_ = 0x80;  // the range the next continuation byte must be in
  uint8_t high_ = 0xBF;
};

// Whether a telnet terminal type names a terminal that shows UTF-8 (the
// terminals of today's systems) rather than code page 437 (the BBS clients).
bool utf8_terminal_type(std::string_view type);

enum class Charset { kCp437, kUtf8, kByTerminalType };

// The caller's line with the conversion in between. Output converted and
// not yet taken by the line is kept and sent first.
class CharsetLine : public ForwardingLine {
 public:
  using ForwardingLine::ForwardingLine;
  void set_charset(Charset c);
  // Whether text goes out as UTF-8 now.
  bool utf8() const;

  int read(uint8_t* buf, int n) override;
  int write(const uint8_t* buf, int n) override;
  bool wait_readable(int timeout_ms) override;
  // Sends what is kept (waiting a little for a slow caller); the line
  // under it is left to its owner.
  void restore() override;
  bool output_buffered() const override { return !pending_.empty() || line_->output_buffered(); }

 private:
  // Sends what the line takes now; false once it is gone.
  bool flush();

  Charset charset_ = Charset::kByTerminalType;
  Utf8Decoder decoder_;
  bool decoding_ = false;  // the last read converted
  std::string pending_;    // converted output the line has not taken
  std::string ready_;      // converted input beyond what the last read could take
};

}  // namespace host
