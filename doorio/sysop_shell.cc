// The sysop's shell: the caller is told to wait, the sysop terminal goes
// to COMSPEC (else SHELL, else /bin/sh) and comes back with the status
// lines redrawn. The timer hook rests meanwhile, so neither the carrier
// watch nor the inactivity count runs while the sysop works.
#include <string>

#include "doorio/doorio.h"
#include "doorio/local_screen.h"
#include "doorio/timer_hook.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/process.h"
#include "host/screen.h"

namespace doorio {
namespace {

std::string shell_program() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::string value = host::env(name);
    if (!value.empty()) return value;
  }
  return "/bin/sh";
}

}  // namespace

void sysop_shell() {
  door_newline();
  door_print("Sysop has exited to DOS, please standby ...");
  door_newline();

  timer_suspend(true);
  host::Screen& s = host::screen();
  s.window_bottom = host::kScreenRows - 1;
  host::screen_set_cursor(s, kCallerWindowBottom, 0);
  const uint8_t attr = local_attr();

  host::ChildStreams streams;
  streams.input_fd = host::console_input_fd();
  host::console_suspend();
  int err = 0;
  // A shell that cannot be started simply returns at once.
  host::run_child({shell_program()}, streams, &err);
  host::console_resume();

  set_local_attr(attr);
  timer_suspend(false);

  status_clear();
  status_refresh();
  door_newline();
  door_print("Sysop has returned. Thanks for waiting. ");
  door_newline();
}

}  // namespace doorio
