// PCBOARD.SYS: a binary record in two layouts. The file is held open
// deny-all from door_open to door_close, so the BBS and other doors leave
// it alone while the door may still change it, and the image is written
// back at close with the time banked and the sysop's flags.
#include <cstring>

#include "doorio/clock_text.h"
#include "doorio/drop_file.h"
#include "doorio/layer_state.h"
#include "host/bytes.h"
#include "host/file.h"

namespace doorio {
namespace {

PcboardHold& hold() { return layer().pcboard; }

constexpr size_t kLayoutMarker = 114;  // ':' in the newer layout

uint16_t word_at(const uint8_t* image, size_t offset) { return host::get_u16(image + offset); }

// A blank-padded text field, up to its first blank.
void take_text(char* field, size_t width, const uint8_t* bytes, size_t size) {
  size_t n = 0;
  while (n < width && n < size && bytes[n] != ' ' && bytes[n] != 0) {
    field[n] = static_cast<char>(bytes[n]);
    ++n;
  }
  field[n] = 0;
}

// The name field: its first three words, joined by single blanks.
void take_name(char* field, size_t width, const uint8_t* bytes, size_t size) {
  size_t out = 0;
  size_t i = 0;
  for (int words = 0; words < 3; ++words) {
    while (i < size && bytes[i] == ' ') ++i;
    if (i >= size || bytes[i] == 0) break;
    if (words > 0 && out < width) field[out++] = ' ';
    for (; i < size && bytes[i] != ' ' && bytes[i] != 0; ++i) {
      if (out < width) field[out++] = static_cast<char>(bytes[i]);
    }
  }
  field[out] = 0;
}

void take_graphics(uint8_t graphics, DoorSession& s) {
  if (graphics == '7') {
    s.color = 0;
    return;
  }
  s.color = graphics & 1;
  s.ansi = static_cast<uint16_t>(s.ansi | s.color);
}

void take_port_digit(uint8_t digit, DoorSession& s) {
  s.port = static_cast<uint16_t>(digit - '0');
  s.port_text[0] = static_cast<char>(digit);
  s.port_text[1] = 0;
}

void read_newer(const uint8_t* im, DoorSession& s) {
  s.drop_kind = DropKind::kPcboardNew;
  s.error_correcting = im[9] & 1;
  take_graphics(im[11], s);
  take_text(s.dte_text, 5, im + 13, 5);
  take_text(s.baud_text, 5, im + 18, 5);
  s.record_number = word_at(im, 23);
  take_text(s.first_name, 15, im + 25, 15);
  s.used_adjust = static_cast<int16_t>(-static_cast<int16_t>(word_at(im, 54)));
  take_text(s.call_time, 5, im + 56, 5);
  s.time_limit = static_cast<int16_t>(word_at(im, 61));
  s.time_adjust = static_cast<int16_t>(word_at(im, 78));
  take_name(s.user_name, 25, im + 84, 25);
  s.minutes_allowed = static_cast<int16_t>(word_at(im, 109));
  {
    char digits[4] = {};
    int n = im[111];
    int len = n >= 100 ? 3 : n >= 10 ? 2 : 1;
    for (int i = len - 1; i >= 0; --i, n /= 10) digits[i] = static_cast<char>('0' + n % 10);
    copy_field(s.node, 2, digits);
  }
  take_text(s.event_time, 5, im + 112, 5);
  s.event_active = word_at(im, 117) & 1;
  s.event_slide = word_at(im, 119) & 1;
  take_port_digit(im[125], s);
  s.ansi = static_cast<uint16_t>(s.ansi | (im[128] & 1));
}

void read_older(const uint8_t* im, DoorSession& s) {
  s.drop_kind = DropKind::kPcboardOld;
  take_text(s.baud_text, 4, im + 10, 4);
  const bool local = s.baud_text[0] == 'L';
  if (local) copy_field(s.baud_text, 5, "Local");
  take_port_digit(local ? '0' : '1', s);
  take_name(s.user_name, 25, im + 14, 25);
  take_text(s.first_name, 15, im + 41, 15);
  take_graphics(im[56], s);
  s.record_number = word_at(im, 70);
  s.time_limit = static_cast<int16_t>(mbf_single_to_int(im + 76) / 60);
  take_text(s.call_time, 5, im + 84, 5);
  s.time_adjust = static_cast<int16_t>(word_at(im, 119));
  s.error_correcting = im[125] & 1;
  copy_field(s.node, 2, " ");
}

}  // namespace

uint8_t* pcboard_image() { return hold().image; }

void pcboard_store_word(size_t offset, int16_t value) {
  if (offset + 2 > kPcboardImageSize) return;
  host::put_u16(hold().image + offset, static_cast<uint16_t>(value));
}

int32_t mbf_single_to_int(const uint8_t* bytes) {
  const int exponent = bytes[3];
  if (exponent == 0) return 0;
  const int64_t mantissa = 0x800000 | ((bytes[2] & 0x7F) << 16) | (bytes[1] << 8) | bytes[0];
  // The binary point sits after 24 mantissa bits at exponent 80h + 24.
  const int shift = exponent - 0x98;
  int64_t value = 0;
  if (shift > 7) {
    value = INT32_MAX;  // beyond 32 bits: the largest there is
  } else if (shift >= 0) {
    value = mantissa << shift;
  } else if (shift > -24) {
    value = mantissa >> -shift;
  }
  return static_cast<int32_t>((bytes[2] & 0x80) ? -value : value);
}

OpenResult read_pcboard_image(const uint8_t* im, DoorSession& s) {
  bool blank = true;
  for (size_t i = 9; i < 29; ++i) blank = blank && im[i] == ' ';
  if (blank) return OpenResult::kUnusable;
  const bool newer = im[kLayoutMarker] == ':';
  if (im[newer ? 25 : 41] == ' ') return OpenResult::kUnusable;
  s.local_display = im[0] & 1;
  s.printer_on = im[2] & 1;
  s.page_bell = im[4] & 1;
  s.caller_alarm = im[6] & 1;
  if (newer) {
    read_newer(im, s);
  } else {
    read_older(im, s);
  }
  return OpenResult::kOpened;
}

OpenResult read_pcboard_sys(const std::string& path, DoorSession& s) {
  pcboard_release();
  host::File file;
  if (!file.open(path, host::OpenMode::kReadWrite, host::Share::kDenyAll)) return OpenResult::kCannotOpen;
  PcboardHold& h = hold();
  std::memset(h.image, 0, kPcboardImageSize);
  int64_t total = 0;
  while (total < static_cast<int64_t>(kPcboardImageSize)) {
    const int64_t n = file.read(h.image + total, static_cast<int64_t>(kPcboardImageSize) - total);
    if (n <= 0) break;
    total += n;
  }
  if (total == 1) return OpenResult::kUnusable;
  file.seek(0);
  const OpenResult code = read_pcboard_image(h.image, s);
  if (code != OpenResult::kOpened) return code;
  h.image_length = static_cast<size_t>(total);
  h.file = std::move(file);
  return OpenResult::kOpened;
}

void pcboard_old_minutes(DoorSession& s) {
  door_update_clock();
  const int since_call = ((clock_minutes(s.now_time) - clock_minutes(s.call_time)) % 1440 + 1440) % 1440;
  s.minutes_allowed = static_cast<int16_t>(s.time_limit - since_call);
}

void pcboard_write_back(DoorSession& s) {
  s.time_banked = static_cast<int16_t>(s.time_banked + s.time_adjust);
  s.time_adjust = 0;
  pcboard_store_word(s.drop_kind == DropKind::kPcboardOld ? 119 : 78, s.time_banked);
  PcboardHold& h = hold();
  host::File& file = h.file;
  if (!file.is_open()) return;
  // Write errors are not reported: the door is leaving either way.
  if (file.seek(0)) file.write(h.image, static_cast<int64_t>(h.image_length));
  file.close();
}

void pcboard_release() { hold().file.close(); }

bool pcboard_is_held() { return hold().file.is_open(); }

}  // namespace doorio
