// The sysop's Ctrl-C (SIGINT) as the door's Ctrl-Break: while caught, the
// signal only leaves a mark for the I/O layer's next poll to take.
#pragma once

namespace host {

// Catches SIGINT (on) or gives it its default action back (off).
void catch_break(bool on);
// True once after each SIGINT caught.
bool take_break();

}  // namespace host
