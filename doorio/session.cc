// The layer's one state for the run, and the DoorSession in it.
#include <cstring>

#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "doorio/input_state.h"
#include "doorio/layer_state.h"
#include "doorio/local_screen.h"
#include "doorio/serial.h"
#include "doorio/timer_hook.h"
#include "host/screen.h"

namespace doorio {

// Built at the first call, so it is ready however early it is asked for.
LayerState& layer() {
  static LayerState state;
  return state;
}

DoorSession& session() { return layer().session; }
DoorRecords door_records() { return DoorRecords{session(), host::screen()}; }

// For tests (doorio/testing.h).
void door_reset_for_testing() {
  // Closing comes first, while the session still describes the open door; the next line wipes it.
  if (door_is_open()) door_close();
  session() = DoorSession{};
  serial_reset();
  timer_reset();
  input_reset();
  local_screen_reset();
  reset_tokens();
  // A zero in the first byte is enough to make these buffers empty strings.
  input_line()[0] = 0;
  token()[0] = 0;
  std::memset(pcboard_image(), 0, kPcboardImageSize);
  door_set_normal_exit_message(kDefaultNormalExit);
  host::screen() = host::Screen{};
}

}  // namespace doorio
