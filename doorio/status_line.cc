// The status area of the local screen (rows 24 and 25): who is on, the
// clock and the line's state, on three pages. It is drawn with the local
// character writer between a frame that keeps the caller window's cursor
// and attribute and never lets the area scroll; the caller sees none of it.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "doorio/layer_state.h"
#include "doorio/local_screen.h"
#include "doorio/serial.h"
#include "host/screen.h"

namespace doorio {
namespace {

constexpr uint8_t kStatusAttr = 0x70;
constexpr uint8_t kNodeAttr = 0x0B;
constexpr uint8_t kAlertAttr = 0xF0;
constexpr int kStatusRow1 = 24;  // 1-based, as the layout is given
constexpr int kStatusRow2 = 25;
constexpr int kMarkerColumn = 74;
constexpr const char kVersionText[] =
    "Pelorin v1.14\xE1"
    "3";

bool is_pcboard(DropKind k) { return k == DropKind::kPcboardNew || k == DropKind::kPcboardOld; }

int& shown_page() { return layer().local.status_page; }

// Inside the frame window_bottom is 24, so the cursor reaches the status rows.
void go(int row, int col) { host::screen_set_cursor(host::screen(), row - 1, col - 1); }

void put(std::string_view text) {
  for (char c : text) local_write_byte(static_cast<uint8_t>(c));
}

void put_in(std::string_view text, uint8_t attr) {
  const uint8_t was = local_attr();
  set_local_attr(attr);
  put(text);
  set_local_attr(was);
}

// Pads with blanks until the cursor stands on the 1-based column.
void pad_to(int col) {
  host::Screen& s = host::screen();
  while (s.col < col - 1 && s.col < host::kScreenCols - 1) local_write_byte(' ');
}

// Steps shared by drawing and clearing: cursor and attribute kept, the
// writer wrapping onto row 25 instead of scrolling, and the caller window
// given back its 23 rows afterwards.
template <typename Body>
void in_status_frame(Body&& body) {
  host::Screen& s = host::screen();
  const int row = s.row, col = s.col;
  const uint8_t attr = local_attr();
  set_status_area(true);
  s.status_area = true;
  s.window_bottom = host::kScreenRows - 1;
  go(23, 1);
  body();
  s.window_bottom = kCallerWindowBottom;
  s.row = row > kCallerWindowBottom ? kCallerWindowBottom : row;
  s.col = col;
  set_local_attr(attr);
  s.status_area = false;
  set_status_area(false);
  s.dirty = true;
  local_refresh();
}

void node_field() {
  const DoorSession& d = session();
  go(kStatusRow1, 1);
  const bool plain = d.drop_kind == DropKind::kPcboardOld || d.drop_kind == DropKind::kGeneric;
  set_local_attr(plain ? kStatusAttr : kNodeAttr);
  put(d.node);
  if (d.node[0]) put(" ");
  set_local_attr(kStatusAttr);
}

void draw_caller_page() {
  DoorSession& d = session();
  door_update_clock();
  std::string text;
  if (d.drop_kind != DropKind::kGeneric) {
    text += "(";
    text += d.baud_text;
    text += d.error_correcting && !d.local_mode ? "E) " : ") ";
  }
  text += d.record_number == 1 ? "SYSOP" : d.user_name;
  if (d.city[0]) {
    text += " - ";
    text += d.city;
  }
  const int blanks = 67 - static_cast<int>(text.size() + std::strlen(d.node));
  if (blanks > 0) text.append(static_cast<size_t>(blanks), ' ');
  text.append(d.now_time, std::min<size_t>(5, std::strlen(d.now_time)));
  text += ' ';
  text += d.call_time;
  text += ' ';
  put(text);

  go(kStatusRow2, 1);
  std::string second = d.today;
  const bool shows_security =
      d.drop_kind == DropKind::kDoorSys || d.drop_kind == DropKind::kCallinfo || d.drop_kind == DropKind::kDorinfo;
  if (shows_security) {
    second += "  Sec=";
    second += d.security_text;
  }
  second.append(10, ' ');
  if (!shows_security) {
    if (d.caller_alarm) second += "(A)";
    if (d.page_bell) second += "(B)";
    if (d.printer_on) second += "(P)";
  }
  put(second);
  pad_to(45);
  put("ALT-H=Help");
  pad_to(host::kScreenCols - static_cast<int>(std::strlen(kVersionText)));
  put(kVersionText);

  if (is_pcboard(d.drop_kind)) {
    const uint8_t marker = pcboard_image()[8];
    const bool letter = marker == 'N' || marker == 'X';
    go(kStatusRow1, kMarkerColumn);
    put_in(letter ? std::string_view(reinterpret_cast<const char*>(&marker), 1) : " ",
           letter ? kAlertAttr : kStatusAttr);
  }
}

void draw_key_help_page() {
  put(" Alt ->  N=Next X=DOS H=Com port status");
  go(kStatusRow2, 3);
  put(" F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat");
}

// " CTS:   DCD:  " and its like, the two states as digits.
void put_pair(const char* label, bool first, bool second) {
  std::string text = label;
  text[6] = first ? '1' : '0';
  text[13] = second ? '1' : '0';
  put(text);
}

void draw_port_page() {
  const DoorSession& d = session();
  serial_modem_status();  // current flags first
  const SerialStatus st = serial_status();
  put(" DTE Baud: ");
  put(d.dte_text);
  go(kStatusRow1, 20);
  put(" ErrCorr: ");
  put(d.error_correcting ? "Yes" : "No");
  go(kStatusRow2, 3);
  put(" Carrier : ");
  put(d.baud_text);
  go(kStatusRow2, 20);
  put(" Uart   : ");
  if (d.baud_text[0] == 'L') {
    put("N/A");
  } else if (st.fifo) {
    put("16550A FIFO enabled");
  } else {
    put("8250/16450");
  }
  go(kStatusRow1, 50);
  put_pair(" CTS:   DCD:  ", st.cts, st.dcd);
  go(kStatusRow2, 50);
  put_pair(" DSR:   DTR:  ", st.dsr, st.dtr);
  if (st.xoff_paused) {
    go(kStatusRow2, 67);
    put_in("FLOW", kAlertAttr);
  }
  if (st.tx_overflowed) {
    go(kStatusRow1, 67);
    put_in("TQUEUE FULL", kAlertAttr);
  }
}

}  // namespace

int status_page() { return shown_page(); }
void set_status_page(int page) { shown_page() = page; }

void status_reset() { shown_page() = 1; }

void status_clear() {
  if (session().local_display != 1) return;
  in_status_frame([] {
    host::Screen& s = host::screen();
    go(kStatusRow1, 1);
    set_local_attr(kStatusAttr);
    for (int i = 0; i < host::kScreenCols; ++i) local_write_byte(' ');
    go(kStatusRow2, 1);
    for (int i = 0; i < host::kScreenCols - 1; ++i) local_write_byte(' ');
    // The last cell without moving the cursor, so nothing scrolls.
    s.cells[s.row][s.col] = host::Cell{' ', kStatusAttr};
  });
}

void status_draw() {
  if (session().local_display != 1 || status_area_active()) return;
  in_status_frame([] {
    node_field();
    switch (shown_page()) {
      case 2:
        draw_key_help_page();
        break;
      case 3:
        draw_port_page();
        break;
      default:
        shown_page() = 1;
        draw_caller_page();
        break;
    }
  });
}

void status_refresh() {
  shown_page() = 1;
  status_draw();
}

}  // namespace doorio
