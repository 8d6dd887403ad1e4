#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "host/console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "host/fs.h"
#include "host/keys.h"
#include "host/unique_fd.h"

namespace host {
namespace {

struct Console {
  SCREEN* term = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  bool own_files = false;
  bool colors = false;
  bool suspended = false;
  bool have_last = false;
  int view_top = 0;                     // first caller row shown on a short terminal
  Cell last[kScreenRows][kScreenCols];  // by terminal row
};

Console& con() {
  static Console c;
  return c;
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the terminal library's.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair numbers arranged so that grey on black, the PC's normal colours, is
// pair 0, the terminal's default.
short pair_of(int fg, int bg) { return static_cast<short>(bg * 8 + (7 - fg)); }

void init_colors(Console& c) {
  c.colors = has_colors() && start_color() == OK && COLOR_PAIRS >= 64 && COLORS >= 8;
  if (!c.colors) return;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 8; ++fg) {
      short p = pair_of(fg, bg);
      if (p != 0) init_pair(p, kPcToCurses[fg], kPcToCurses[bg]);
    }
  }
}

void draw_cell(const Console& c, int row, int col, Cell cell) {
  int fg = cell.attr & 7, bg = (cell.attr >> 4) & 7;
  attr_t a = A_NORMAL;
  if (cell.attr & 0x08) a |= A_BOLD;
  if (cell.attr & 0x80) a |= A_BLINK;
  short pair = 0;
  if (c.colors) {
    pair = pair_of(fg, bg);
  } else if (bg > fg) {
    a |= A_REVERSE;
  }
  wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), 0};
  cchar_t cc;
  setcchar(&cc, glyph, a, pair, nullptr);
  mvadd_wch(row, col, &cc);
}

// Code page 437 is drawn as Unicode, so the terminal library must speak
// the terminal's UTF-8 even when the environment names no locale.
void use_utf8() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Ctrl-\ reaches the door as a key: the terminal must not turn it into
// SIGQUIT (Ctrl-C stays the door's Ctrl-Break). The terminal library keeps
// the mode for its suspend and resume, and puts the sysop's own back at
// the end.
void keep_quit_key(int fd) {
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) return;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (::tcsetattr(fd, TCSANOW, &t) == 0) def_prog_mode();
}

// The caller's line is on this terminal: the door's controlling terminal
// is the line's device.
bool is_controlling_terminal(int fd) { return fd >= 0 && ::isatty(fd) && ::tcgetsid(fd) >= 0; }

// The terminal device at path as a stream the door owns; nullptr when it
// cannot be opened or is no terminal.
FILE* open_terminal(const char* path) {
  UniqueFd fd(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!fd || !::isatty(fd.get())) return nullptr;
  FILE* f = ::fdopen(fd.get(), "r+");
  if (f != nullptr) fd.release();  // the stream closes it now
  return f;
}

bool start(Console& c, FILE* out, FILE* in, bool own) {
  use_utf8();
  const char* term = std::getenv("TERM");
  c.term = newterm(term != nullptr && *term != '\0' ? term : "xterm", out, in);
  if (c.term == nullptr) {
    if (own) std::fclose(out);
    return false;
  }
  set_term(c.term);
  c.out = out;
  c.in = in;
  c.own_files = own;
  cbreak();
  noecho();
  nonl();
  nodelay(stdscr, TRUE);
  keypad(stdscr, TRUE);
  set_escdelay(50);
  keep_quit_key(::fileno(in));
  init_colors(c);
  c.have_last = false;
  c.suspended = false;
  erase();
  refresh();
  return true;
}

// Shown in the terminal's last row, in place of the status row it cannot
// show, with every full redraw (so once per size) while it is too small.
void draw_size_notice() {
  std::string notice = console_size_notice(COLS, LINES);
  notice.resize(static_cast<size_t>(COLS > 0 ? COLS : 0), ' ');
  attrset(A_REVERSE);
  mvaddnstr(LINES - 1, 0, notice.c_str(), COLS);
  attrset(A_NORMAL);
}

}  // namespace

std::string console_size_notice(int cols, int rows) {
  const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
  const std::string forms[] = {"Terminal " + size + " is smaller than 80x25: part of the screen is hidden",
                               "Terminal " + size + " is smaller than 80x25", size + " < 80x25"};
  for (const std::string& notice : forms) {
    if (notice.size() <= static_cast<size_t>(std::max(cols, 0))) return notice;
  }
  return forms[2].substr(0, static_cast<size_t>(std::max(cols, 0)));
}

ConsoleView console_view(int cols, int rows, int cursor_row, int top) {
  ConsoleView v;
  for (int& r : v.screen_row) r = -1;
  v.notice = cols < kScreenCols || rows < kScreenRows;
  // Every row, the notice (for missing columns) below them when there is room.
  if (rows > kScreenRows || !v.notice) {
    for (int t = 0; t < kScreenRows; ++t) v.screen_row[t] = t;
    v.cursor_row = std::clamp(cursor_row, 0, kScreenRows - 1);
    return v;
  }
  // The notice takes the last row. Above it the first status row, and above
  // that as many caller rows as fit, moved only as far as the cursor needs.
  constexpr int kCallerRows = kScreenRows - 2;
  const int space = std::max(rows - 1, 0);
  const bool status = space >= 2;
  const int shown = std::min(space - (status ? 1 : 0), kCallerRows);
  if (shown > 0) {
    const int cursor = std::clamp(cursor_row, 0, kCallerRows - 1);
    top = std::clamp(top, 0, kCallerRows - shown);
    if (cursor < top) top = cursor;
    if (cursor >= top + shown) top = cursor - shown + 1;
    for (int t = 0; t < shown; ++t) v.screen_row[t] = top + t;
  }
  v.top = top;
  if (status) v.screen_row[shown] = kCallerRows;
  v.cursor_row = 0;
  for (int t = 0; t < kScreenRows; ++t) {
    if (v.screen_row[t] >= 0 && v.screen_row[t] <= cursor_row) v.cursor_row = t;
  }
  return v;
}

bool console_open(int line_in, int line_out) {
  Console& c = con();
  if (c.term != nullptr) return true;
  std::string console = env("PELORIN_CONSOLE");
  if (console == "none") return false;
  if (!console.empty()) {
    FILE* f = open_terminal(console.c_str());
    return f != nullptr && start(c, f, f, true);
  }
  // The door's own terminal, unless the caller's line is on it.
  if (is_controlling_terminal(line_in) || is_controlling_terminal(line_out)) return false;
  FILE* f = open_terminal("/dev/tty");
  return f != nullptr && start(c, f, f, true);
}

void console_close() {
  Console& c = con();
  if (c.term == nullptr) return;
  set_term(c.term);
  endwin();
  delscreen(c.term);
  if (c.own_files) std::fclose(c.out);
  c = Console();
}

bool console_available() { return con().term != nullptr; }

int console_output_fd() {
  const Console& c = con();
  return c.term != nullptr ? ::fileno(c.out) : -1;
}

int console_input_fd() {
  const Console& c = con();
  return c.term != nullptr ? ::fileno(c.in) : -1;
}

void console_refresh(const Screen& s) {
  Console& c = con();
  if (c.term == nullptr || c.suspended) return;
  const ConsoleView view = console_view(COLS, LINES, s.row, c.view_top);
  c.view_top = view.top;
  if (view.notice && !c.have_last) draw_size_notice();
  for (int t = 0; t < kScreenRows; ++t) {
    const int r = view.screen_row[t];
    if (r < 0) continue;
    for (int col = 0; col < kScreenCols && col < COLS; ++col) {
      const Cell& cell = s.cells[r][col];
      Cell& was = c.last[t][col];
      if (c.have_last && was.ch == cell.ch && was.attr == cell.attr) continue;
      draw_cell(c, t, col, cell);
      was = cell;
    }
  }
  c.have_last = true;
  move(view.cursor_row, s.col < COLS ? s.col : COLS - 1);
  refresh();
}

int console_read_key() {
  Console& c = con();
  if (c.term == nullptr || c.suspended) return -1;
  for (;;) {
    wint_t ch = 0;
    int r = get_wch(&ch);
    if (r == ERR) return -1;
    if (r == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        c.have_last = false;
        clear();
        continue;
      }
      int key = pc_key_from_curses(static_cast<int>(ch));
      if (key >= 0) return key;
      continue;
    }
    if (ch == 0x1B) {
      // Esc followed at once by a key is the terminal's Alt combination.
      wint_t next = 0;
      int r2 = get_wch(&next);
      if (r2 == OK) {
        int alt = pc_alt_key(static_cast<char32_t>(next));
        if (alt >= 0) return alt;
        unget_wch(static_cast<wchar_t>(next));
      } else if (r2 == KEY_CODE_YES) {
        // Esc then a function key: take it as that key.
        int key = pc_key_from_curses(static_cast<int>(next));
        if (key >= 0) return key;
      }
      return 27;
    }
    int key = pc_key_from_char(static_cast<char32_t>(ch));
    if (key >= 0) return key;
  }
}

void console_bell() {
  if (con().term != nullptr && !con().suspended) beep();
}

void console_print(std::string_view text) {
  if (con().term != nullptr) {
    screen_put_text(screen(), text);
    console_refresh(screen());
    return;
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(2, text.data() + done, text.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

void console_suspend() {
  Console& c = con();
  if (c.term == nullptr || c.suspended) return;
  def_prog_mode();
  endwin();
  c.suspended = true;
}

void console_resume() {
  Console& c = con();
  if (c.term == nullptr || !c.suspended) return;
  c.suspended = false;
  reset_prog_mode();
  clearok(curscr, TRUE);
  c.have_last = false;
  console_refresh(screen());
}

}  // namespace host
