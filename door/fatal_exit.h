// The one way the run ends on a failure it cannot go on from: the lower
// layers report and return what failed; the run ends here.
#pragma once
#include "host/status.h"

namespace door {

// Message, three-second pause, door closed, the closing log line, then the
// message once more on standard error (the sysop's full-screen display is
// gone by then) with the path and the system's reason; exit with code.
// All of it comes from the failure: its error number, its path, and its
// text-table entry as the report repeated (without one, the text
// services::report_error last showed). Never returns.
[[noreturn]] void fatal_error(const host::Status& failure, int exit_code);

// How fatal_error ends the program (std::exit by default). Tests install a
// function that does not return to the caller (for example one that throws).
using ExitFunction = void (*)(int exit_code);
void set_exit_function(ExitFunction f);  // nullptr restores std::exit

struct CallState;
// The call the top is running, for the exit paths that end it from below
// (fatal_error, the handler at exit): nullptr while no LiveCall stands.
CallState* live_call();
// Makes call the live one for as long as it stands: run_door and the check
// hold one around their call.
class LiveCall {
 public:
  explicit LiveCall(CallState& call);
  ~LiveCall();
  LiveCall(const LiveCall&) = delete;
  LiveCall& operator=(const LiveCall&) = delete;

 private:
  CallState* previous_;
};

}  // namespace door
