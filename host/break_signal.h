// Signals the door turns into marks for the I/O layer's next poll: the
// sysop's Ctrl-C (SIGINT) as the door's Ctrl-Break, and the signals that
// end a call (hang-up, termination, quit, broken pipe) as a lost carrier.
#pragma once

namespace host {

// Catches SIGINT (on) or gives it its default action back (off).
void catch_break(bool on);
// True once after each SIGINT caught.
bool take_break();

// Catches SIGHUP, SIGTERM, SIGQUIT and SIGPIPE for the rest of the run,
// whatever the line is; programs the door runs get the defaults back with
// exec. Safe to call again.
void catch_stop_signals();
// True from the first of those signals on: the call is over.
bool stop_signalled();
// Forgets a signal caught (a fresh program's state).
void clear_stop_signal();

}  // namespace host
