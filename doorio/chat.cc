// Sysop chat: what either side types is shown on both screens until the
// sysop presses Esc.
#include "doorio/doorio.h"
#include "doorio/input_state.h"
#include "doorio/local_screen.h"

namespace doorio {
namespace {

constexpr uint16_t kEsc = 0x1B;
constexpr uint16_t kBackspace = 0x08;
constexpr uint16_t kDel = 0x7F;  // Backspace of Linux telnet and ssh clients

void echo(uint16_t key) {
  door_putc(static_cast<char>(key));
  if (key == '\r') door_putc('\n');
}

}  // namespace

void sysop_chat() {
  door_clear_screen();
  door_print("Press (ESC) to end chat mode. Sysop chat active. ");
  door_newline();
  // Only Esc ends the chat: the sysop decides, even after the line is gone.
  for (;;) {
    bool busy = false;
    if (uint16_t b = door_remote_key()) {
      echo(b == kDel ? kBackspace : b);
      busy = true;
    }
    // Extended keys are dropped here; sysop keys are dispatched by the poll.
    const uint16_t key = door_local_key();
    if (key != 0 && (key & 0xFF) != 0) {
      if (key == kEsc) break;
      echo(key);
      busy = true;
    }
    if (!busy) input_idle();
  }
  door_clear_screen();
  door_print("\r\nSysop chat ended. ");
}

}  // namespace doorio
