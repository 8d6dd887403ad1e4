#include "dialogs/conference_menu.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "dialogs/answer.h"
#include "doorio/doorio.h"
#include "host/file.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "spitfire/conference_table.h"
#include "spitfire/message_base.h"
#include "spitfire/spitfire_files.h"

namespace dialogs {
namespace {

using doorio::door_goto_xy;
using doorio::door_newline;
using doorio::door_print;
using doorio::door_printf;
using doorio::door_set_color;

constexpr int kPageSize = 40;
constexpr int kColumnRows = 20;
constexpr int kNameWidth = 30;
constexpr int kQueueOffset = 156;  // SFUSERS.DAT: 32 bytes, one bit per conference
constexpr uint16_t kPageUpKey = 0x4900;
constexpr uint16_t kPageDownKey = 0x5100;

using ForcedFlags = std::array<bool, 256>;

// FORCED: comma-separated numbers; items that are not 1 to 255 are ignored.
ForcedFlags read_forced(const records::DoorConfig& config) {
  ForcedFlags flags{};
  const char* p = records::setting(config, records::kForced);
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    int64_t v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (++digits <= 4) v = v * 10 + (*p - '0');
    }
    if (digits > 0 && digits <= 4 && v >= 1 && v <= 255) flags[static_cast<size_t>(v)] = true;
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
  return flags;
}

// The bounds check is needed because draw_page asks about cells past the table: with 255
// conferences the last page starts at 241 and its cells run to 280.
bool is_forced(const ForcedFlags& flags, int n) { return n >= 1 && n <= 255 && flags[static_cast<size_t>(n)]; }

bool readable(const spitfire::ConferenceTable& table, int n) {
  return n >= 1 && n <= table.conference_count && table.entries[n - 1].name[0] != '\0';
}

struct Marker {
  char c;
  int color;
};

// The mode is a pair of bits: 1 for all messages, 2 for the caller's own, 3 for both. The marker
// "Y" therefore stands for mode 2, which the dialog sets on the answer "O", while the answer "Y"
// gives mode 3 and shows "%".
Marker scan_marker(int mode) {
  switch (mode) {
    case 1:
      return {'*', 15};
    case 2:
      return {'Y', 15};
    case 3:
      return {'%', 15};
    default:
      return {' ', 7};
  }
}

Marker marker_of(const records::UserSettings& settings, int n) {
  return scan_marker(records::get_scan_mode(settings, n));
}

// The parts of the call the menu works on.
struct Menu {
  const doorio::DoorSession& caller;
  const records::DoorConfig& config;
  const records::RunState& run;
  records::UserSettings& settings;
  spitfire::ConferenceTable& table;
};

bool colour_on(const Menu& m) { return m.caller.color != 0; }

void draw_page(const Menu& m, int top, const ForcedFlags& forced) {
  doorio::door_clear_screen();
  const int count = m.table.conference_count;
  for (int i = top; i < top + kColumnRows; ++i) {
    show_conference_cell(m.table, m.settings, i, is_forced(forced, i));
    if (i < count) {
      const spitfire::ConferenceEntry& e = m.table.entries[i - 1];
      const size_t shown = e.name[0] ? strnlen(e.name, sizeof e.name) : 5;  // "(n/a)"
      if (shown < kNameWidth) door_print(std::string(kNameWidth - shown, ' ').c_str());
    }
    door_set_color(7);
    if (count >= top + kColumnRows) door_print("\xb3 ");
    show_conference_cell(m.table, m.settings, i + kColumnRows, is_forced(forced, i + kColumnRows));
    door_newline();
  }
}

// The marker of conference n redrawn in place, when it is on this page.
void update_marker(const records::UserSettings& settings, int n, int top) {
  int row = n - top + 1;
  int col = 5;
  if (n > top + kColumnRows - 1) {
    row -= kColumnRows;
    col = 44;
  }
  if (n < top || n > top + kPageSize - 1) return;
  door_goto_xy(row, col);
  const Marker m = marker_of(settings, n);
  door_set_color(m.color);
  const char text[2] = {m.c, '\0'};
  door_print(text);
}

// A fresh line to write on: row of the colour screen, cleared, or else the
// next line.
void prompt_line(bool colour, int row) {
  if (colour) {
    door_goto_xy(row, 1);
    doorio::door_clear_eol();
  } else {
    door_newline();
  }
}

// Conference n's number and name, the cursor left where its question goes.
void show_dialog_title(bool colour, int n, const spitfire::ConferenceEntry& e) {
  if (colour) {
    door_set_color(14);
    door_goto_xy(22, 1);
  }
  door_printf("Conference # %d: %.40s ", n, e.name);
  if (colour) {
    doorio::door_clear_eol();
    door_goto_xy(23, 1);
  } else {
    door_newline();
  }
}

// The first key of the scan answer, typed ahead or asked; '\0' for an empty
// line.
char ask_scan_answer(bool colour, bool forced) {
  bool word = doorio::door_next_token();
  if (!word) {
    door_printf("Scan %s<Y>Yours & All, <A>ll: ", forced ? " " : "<N>one, <O>nly Yours, ");
    door_set_color(3);
    door_print("     ");
    doorio::door_backspace(5);
    doorio::door_get_line();
    word = doorio::door_next_token();
    if (word && !colour) door_newline();
  }
  return word ? doorio::token()[0] : '\0';
}

// The scan mode answer chooses; mode, the present one, for any other answer.
int chosen_scan_mode(char answer, bool forced, int mode) {
  // A conference the sysop requires cannot be switched off or narrowed.
  if (forced && (answer == 'N' || answer == 'O')) return mode;
  switch (answer) {
    case 'A':
      return 1;
    case 'N':
      return 0;
    case 'O':
      return 2;
    case 'Y':
      return 3;
    default:
      return mode;
  }
}

// The new last-read pointer, typed ahead or asked: "L" for the newest
// message, a number, or a negative one counting back from the newest.
// Nothing for an empty line or a value outside the base's numbers.
std::optional<int32_t> ask_pointer(bool colour, const spitfire::ConferenceEntry& e) {
  bool word = doorio::door_next_token();
  if (!word) {
    door_set_color(10);
    prompt_line(colour, 23);
    door_printf("Msgs Numbered from %ld to %ld. Set to? (cur=%ld) ", static_cast<long>(e.low_number),
                static_cast<long>(e.high_number), static_cast<long>(e.last_read));
    door_set_color(2);
    doorio::door_get_line();
    word = doorio::door_next_token();
  }
  if (!word) return std::nullopt;

  int64_t v = 0;
  bool valid = true;
  if (doorio::token()[0] == 'L') {
    v = e.high_number;
  } else {
    valid = decimal_value(doorio::token(), &v);
    if (valid && v < 0) v += e.high_number;  // counts back from the newest message
  }
  if (!valid || v < e.low_number || v > e.high_number) {
    if (!colour) door_newline();
    return std::nullopt;
  }
  return static_cast<int32_t>(v);
}

// value stored in conference n's .LMR and confirmed. A pointer that did not
// reach the file (it could not be opened or written; the failure was
// reported) is neither set nor confirmed.
void set_pointer(const Menu& m, bool colour, int n, int32_t value) {
  const spitfire::SlotReport written = spitfire::write_last_read(m.table, n, value);
  services::report_lines(spitfire::slot_failure_lines(written));
  if (!written.last_read.ok()) return;
  m.table.entries[n - 1].last_read = value;
  door_set_color(10);
  prompt_line(colour, 21);
  door_printf("Conf #%d Pointer set to %ld", n, static_cast<long>(value));
  door_newline();
}

// The scan mode, then the last-read pointer of conference n.
void conference_dialog(const Menu& m, int n, bool forced) {
  const bool colour = colour_on(m);
  const spitfire::ConferenceEntry& e = m.table.entries[n - 1];
  show_dialog_title(colour, n, e);
  const char answer = ask_scan_answer(colour, forced);
  const int mode = chosen_scan_mode(answer, forced, records::get_scan_mode(m.settings, n));
  records::set_scan_mode(m.settings, n, mode);
  if (mode == 0) return;

  services::report_lines(spitfire::slot_failure_lines(spitfire::read_last_read(m.table, n - 1)));
  if (e.low_number <= 0) return;  // an empty base has no pointer to set
  if (const std::optional<int32_t> value = ask_pointer(colour, e)) set_pointer(m, colour, n, *value);
}

// "C": the BBS's own conference queue from the caller's SFUSERS.DAT record
// selects the conferences to scan, a required conference like any other.
// The failure when SFUSERS.DAT cannot be opened (reported).
host::Status copy_queue(const Menu& m) {
  door_print(" Copying Spitfire Queue...");
  host::File users;
  const std::string users_name = spitfire::main_file({m.caller.gen_dir, m.caller.main_dir}, "SFUSERS.DAT");
  if (!users.open(users_name, host::OpenMode::kRead)) {
    host::Status failure = host::Status::from_error(users.error(), users_name, records::kTextBbsUsersUnopened);
    services::report_text(records::kTextBbsUsersUnopened);
    return failure;
  }
  uint8_t record[spitfire::kUserRecordSize] = {};
  const bool have = users.seek(static_cast<int64_t>(m.caller.record_number) * spitfire::kUserRecordSize) &&
                    users.read(record, sizeof record) == static_cast<int64_t>(sizeof record);
  users.close();
  // Without the caller's whole record there is no queue to copy.
  if (have) {
    records::UserSettings& u = m.settings;
    for (int n = 1; n <= m.table.conference_count; ++n) {
      const bool queued = (record[kQueueOffset + n / 8] >> (n % 8)) & 1;
      const int mode = records::get_scan_mode(u, n);
      records::set_scan_mode(u, n, queued ? (mode | 1) : 0);
    }
  }
  doorio::door_backspace(25);
  return {};
}

void reset_all(const Menu& m, const ForcedFlags& forced) {
  records::UserSettings& u = m.settings;
  for (int n = 1; n <= m.table.conference_count; ++n) records::set_scan_mode(u, n, is_forced(forced, n) ? 3 : 0);
}

void set_all(const Menu& m) {
  records::UserSettings& u = m.settings;
  for (int n = 1; n <= m.table.conference_count; ++n) records::set_scan_mode(u, n, records::get_scan_mode(u, n) | 1);
}

}  // namespace

void show_conference_cell(const spitfire::ConferenceTable& table, const records::UserSettings& settings, int n,
                          bool forced) {
  if (readable(table, n)) {
    const spitfire::ConferenceEntry& e = table.entries[n - 1];
    door_set_color(11);
    door_printf("%3d%c", n, forced ? '!' : ' ');
    const Marker m = marker_of(settings, n);
    door_set_color(m.color);
    door_printf("%c%c %.30s", m.c, e.public_flag ? '^' : ' ', e.name);
  } else if (n >= 1 && n <= table.conference_count) {
    door_set_color(8);
    door_printf("%3d    (n/a)", n);
  }
}

namespace {

// What the caller answered at the menu's prompt: the first word, and the
// command it stands for (PgUp and PgDn read as + and -).
struct MenuAnswer {
  bool word = false;
  bool page_key = false;
  char command = '\0';
};

MenuAnswer ask_menu_command(const Menu& m, bool colour) {
  const doorio::DoorSession& s = m.caller;
  door_set_color(11);
  if (colour) {
    door_goto_xy(22, 1);
  } else {
    door_newline();
  }
  door_print("<R>eset or <S>et all, <C>opy, <Q>uit, <?>, <+>, <->, or Number");
  prompt_line(colour, 23);
  MenuAnswer a;
  // A word typed ahead (of S, or at an earlier question) answers at once.
  a.word = doorio::door_next_token();
  const bool typed_ahead = a.word;
  if (!typed_ahead) {
    doorio::door_print_list(records::kProductTag, "Select Confs Command? ", nullptr);
    door_set_color(3);
    doorio::door_get_line();
    a.word = doorio::door_next_token();
    if (a.word && !colour) {
      door_newline();
      door_newline();
    }
  }
  a.command = a.word ? doorio::token()[0] : '\0';
  // Only a line read here can have ended on PgUp or PgDn.
  if (!typed_ahead && (s.ext_key == kPageUpKey || s.ext_key == kPageDownKey)) {
    a.command = s.ext_key == kPageUpKey ? '+' : '-';
    a.page_key = true;
  }
  return a;
}

// Carries out a menu command other than a conference number, moving *top
// for a page; whether the page is drawn again, or the failure that ends the
// menu.
host::Status run_menu_command(const Menu& m, const ForcedFlags& forced, char command, int* top, bool* redraw) {
  switch (command) {
    case '+':
      if (*top + kPageSize <= m.table.conference_count) {
        *top += kPageSize;
        *redraw = true;
      }
      break;
    case '-':
      if (*top - kPageSize >= 1) {
        *top -= kPageSize;
        *redraw = true;
      }
      break;
    case '?':
      doorio::door_show_file((m.run.home_dir + "PELHELP.SEL").c_str());
      doorio::door_press_enter();
      *redraw = true;
      break;
    case 'C':
      if (host::Status copied = copy_queue(m); !copied.ok()) return copied;
      *redraw = true;
      break;
    case 'R':
      reset_all(m, forced);
      *redraw = true;
      break;
    case 'S':
      set_all(m);
      *redraw = true;
      break;
    case 'Q':
      break;
    default:  // "D", an empty line and anything else
      *redraw = true;
      break;
  }
  return {};
}

}  // namespace

host::Status conference_menu(const doorio::DoorSession& caller, const records::DoorConfig& config,
                             const records::RunState& run, records::UserSettings& settings,
                             spitfire::ConferenceTable& table) {
  const Menu m{caller, config, run, settings, table};
  const doorio::DoorSession& s = caller;
  const ForcedFlags forced = read_forced(config);
  int top = 1;
  bool redraw = true;
  bool changed = false;
  int last_changed = 0;
  for (;;) {
    const bool colour = colour_on(m);
    if (changed && colour) update_marker(settings, last_changed, top);
    if (redraw) draw_page(m, top, forced);
    const MenuAnswer a = ask_menu_command(m, colour);
    changed = false;
    redraw = false;
    if (s.ending) break;

    int64_t n = 0;
    if (!a.page_key && a.word && decimal_value(doorio::token(), &n) &&
        readable(table, static_cast<int>(n > 255 ? 0 : n))) {
      conference_dialog(m, static_cast<int>(n), is_forced(forced, static_cast<int>(n)));
      changed = true;
      last_changed = static_cast<int>(n);
    } else if (host::Status failed = run_menu_command(m, forced, a.command, &top, &redraw); !failed.ok()) {
      return failed;
    }
    if (a.command == 'Q' || s.ending) break;
  }
  door_newline();
  door_newline();
  return {};
}

}  // namespace dialogs
