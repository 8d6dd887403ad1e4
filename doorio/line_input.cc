// Line input with echo to both screens, and the standard questions built on it.
#include <cstring>

#include "doorio/doorio.h"
#include "doorio/input_state.h"
#include "doorio/timer_hook.h"

namespace doorio {
namespace {

constexpr const char* kPressEnter = " Press (Enter) to continue: ";

}  // namespace

void door_input(char* buffer, int max_length) {
  if (!buffer) return;
  if (max_length < 0) max_length = 0;
  std::memset(buffer, 0, static_cast<size_t>(max_length) + 1);
  reset_tokens();
  timer_clear_status_request();
  int length = 0;
  DoorSession& s = session();
  while (!s.ending) {
    uint16_t key = door_inkey();
    if (door_unhandled_ext_key()) break;  // a local extended key counts as Enter
    if (key == 0x0D) break;
    if ((key & 0xFF) == 0) {
      if (key == 0) input_idle();
      continue;
    }
    auto c = static_cast<uint8_t>(key & 0xFF);
    // Linux telnet and ssh clients send DEL for the Backspace key.
    if (c == 0x08 || c == 0x7F) {
      if (length > 0) {
        door_backspace(1);
        buffer[--length] = 0;
      }
      continue;
    }
    if (c < 0x20) continue;
    if (length >= max_length) {
      door_print("\a");
      continue;
    }
    buffer[length++] = static_cast<char>(c);
    char echo[2] = {static_cast<char>(c), 0};
    door_print(echo);
  }
  buffer[length] = 0;
}

void door_get_line() {
  char* line = input_line();
  door_input(line, kInputLineSize - 1);
  for (char* p = line; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
}

// door_get_line, started again while it ended on a local extended key that
// was no sysop key.
void get_answer() {
  for (;;) {
    door_get_line();
    if (!door_unhandled_ext_key() || session().ending) return;
    input_line()[0] = 0;
  }
}

void door_ask_yes_no(const char* question, int default_yes) {
  door_prompt(question, default_yes ? "(Enter=yes) " : "(Enter=no) ");
  get_answer();
}

void door_press_enter() {
  door_print(kPressEnter);
  DoorSession& s = session();
  while (!s.ending) {
    uint16_t key = door_inkey();
    if (key == 0x0D) break;
    if (key == 0) input_idle();
  }
  const size_t n = std::strlen(kPressEnter);
  for (size_t i = 0; i < n + 1; ++i) {
    if (s.ansi) {
      door_print_ansi(" \033[2D");
    } else {
      door_print(" \b\b");
    }
  }
}

}  // namespace doorio
