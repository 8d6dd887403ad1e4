// The sysop's function keys: status pages, shell, ending the call, the
// local display, chat, and the BBS's printer, page-bell and alarm flags
// with the next-call marker of PCBOARD.SYS.
#include <cstring>

#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "doorio/local_screen.h"
#include "doorio/timer_hook.h"
#include "host/screen.h"

namespace doorio {
namespace {

constexpr uint16_t kAltH = 0x2300;
constexpr uint16_t kAltX = 0x2D00;
constexpr uint16_t kAltN = 0x3100;
constexpr uint16_t kF3 = 0x3D00;
constexpr uint16_t kF4 = 0x3E00;
constexpr uint16_t kF5 = 0x3F00;
constexpr uint16_t kF7 = 0x4100;
constexpr uint16_t kF8 = 0x4200;
constexpr uint16_t kF9 = 0x4300;
constexpr uint16_t kF10 = 0x4400;

// Where PCBOARD.SYS keeps each flag (as "-1" or " 0") and the marker.
constexpr size_t kDisplayOffset = 0;
constexpr size_t kPrinterOffset = 2;
constexpr size_t kPageBellOffset = 4;
constexpr size_t kAlarmOffset = 6;
constexpr size_t kMarkerOffset = 8;
constexpr int kMarkerRow = 23;  // row 24, column 74
constexpr int kMarkerCol = 73;

bool is_pcboard(DropKind k) { return k == DropKind::kPcboardNew || k == DropKind::kPcboardOld; }

// The image is written back only for PCBOARD.SYS, so storing is harmless
// for the other kinds.
void toggle_flag(uint16_t& flag, size_t offset) {
  uint8_t* image = pcboard_image();
  if (flag) {
    std::memcpy(image + offset, " 0", 2);
    flag = 0;
  } else {
    std::memcpy(image + offset, "-1", 2);
    flag = 1;
  }
}

void toggle_marker(uint8_t letter) {
  const DoorSession& d = session();
  if (!is_pcboard(d.drop_kind) || d.local_display != 1) return;
  host::Screen& s = host::screen();
  const uint8_t shown = s.cells[kMarkerRow][kMarkerCol].ch;
  const uint8_t marker = shown == letter ? ' ' : letter;
  pcboard_image()[kMarkerOffset] = marker;
  s.cells[kMarkerRow][kMarkerCol] = host::Cell{marker, static_cast<uint8_t>(marker == ' ' ? 0x70 : 0xF0)};
  s.dirty = true;
  local_refresh();
}

void next_status_page() {
  if (session().local_display != 1) return;
  status_clear();
  set_status_page(status_page() + 1);
  status_draw();
}

}  // namespace

void sysop_toggle_local_display() {
  DoorSession& d = session();
  toggle_flag(d.local_display, kDisplayOffset);
  host::Screen& s = host::screen();
  if (d.local_display == 0) {
    s.window_bottom = host::kScreenRows - 1;
    s.row = 0;
    s.col = 0;
    host::screen_fill(s, 0, 0, host::kScreenRows - 1, host::kScreenCols - 1, 0x07);
    local_refresh();
    status_refresh();  // draws nothing while the display is off
    return;
  }
  s.row = 0;
  s.col = 0;
  // BIOS teletype: the characters keep the attribute of their cells.
  for (const char* p = "<Screen Display On>"; *p; ++p) {
    s.cells[s.row][s.col].ch = static_cast<uint8_t>(*p);
    ++s.col;
  }
  s.dirty = true;
  status_clear();
  status_refresh();
}

bool sysop_key(uint16_t key_word) {
  DoorSession& d = session();
  switch (key_word) {
    case kAltH:
      next_status_page();
      return true;
    case kF5:
      sysop_shell();
      return true;
    case kF8:
      d.exit_reason = kExitSysop;
      d.ending = 1;
      return true;
    case kF9:
      sysop_toggle_local_display();
      return true;
    case kF10:
      sysop_chat();
      return true;
    default:
      break;
  }
  // These drop files carry none of the flags below.
  if (d.drop_kind == DropKind::kDoorSys || d.drop_kind == DropKind::kCallinfo) return false;
  switch (key_word) {
    case kAltX:
      toggle_marker('X');
      return true;
    case kAltN:
      toggle_marker('N');
      return true;
    case kF3:
      toggle_flag(d.printer_on, kPrinterOffset);
      status_refresh();
      return true;
    case kF7:
      toggle_flag(d.caller_alarm, kAlarmOffset);
      timer_set_alarm_mute(d.caller_alarm != 0);
      status_refresh();
      return true;
    case kF4:
      toggle_flag(d.page_bell, kPageBellOffset);
      status_refresh();
      return true;
    default:
      return false;
  }
}

}  // namespace doorio
