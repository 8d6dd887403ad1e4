// The one way the run ends on a failure it cannot go on from: the lower
// layers report and return what failed; the run ends here.
#pragma once

namespace door {

// Message, three-second pause, door closed, the closing log line, then the
// message once more on standard error (the sysop's full-screen display is
// gone by then) with the path and the system's reason; exit with code.
// The message repeats what session::report_error last showed, and the error
// number and path session::set_last_error and set_failed_path recorded.
// Never returns.
[[noreturn]] void fatal_error(int exit_code);

// How fatal_error ends the program (std::exit by default). Tests install a
// function that does not return to the caller (for example one that throws).
using ExitFunction = void (*)(int exit_code);
void set_exit_function(ExitFunction f);  // nullptr restores std::exit

}  // namespace door
