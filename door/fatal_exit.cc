#include "door/fatal_exit.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "door/call_state.h"
#include "doorio/doorio.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/status.h"
#include "records/run_state.h"
#include "services/report.h"
#include "services/text_table.h"

namespace door {
namespace {

ExitFunction g_exit = nullptr;
CallState* g_live_call = nullptr;

void write_stderr(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t w = ::write(2, text.data() + done, text.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

std::string fatal_line(int err) {
  return "Fatal Error [" + std::to_string(err) + "] - " + records::kProductTag + "Shut Down...";
}

// What standard error keeps once the sysop's screen is gone: the report,
// the fatal line, and the failed path with the system's reason. A relative
// path lies in home_dir.
std::string stderr_message(const host::Status& failure, const std::string& home_dir) {
  const std::string report = failure.has_entry() ? services::text(failure.entry()) : services::last_report();
  std::string text = report.empty() ? "" : report + "\n";
  text += fatal_line(failure.error()) + "\n";
  const host::Status shown =
      failure.path().empty() ? failure : failure.with_path(services::named_path(failure.path(), home_dir));
  text += shown.message() + "\n";
  return text;
}

}  // namespace

void set_exit_function(ExitFunction f) { g_exit = f; }

CallState* live_call() { return g_live_call; }

LiveCall::LiveCall(CallState& call) : previous_(g_live_call) { g_live_call = &call; }
LiveCall::~LiveCall() { g_live_call = previous_; }

void fatal_error(const host::Status& failure, int exit_code) {
  const int err = failure.error();
  const std::string line = fatal_line(err) + "\r\n";
  if (doorio::door_is_open()) {
    doorio::door_set_color(15);
    doorio::door_print(line.c_str());
  } else {
    host::console_print(line);
  }
  services::local_console(host::error_text(err) + "\n");
  services::local_console("\n(3 seconds delay)...\n");
  host::sleep_ms(3000);
  // Outside a call (a test) the door is closed as within one.
  records::RunState outside;
  records::RunState& rs = g_live_call != nullptr ? g_live_call->run : outside;
  if (doorio::door_is_open() && !rs.door_closed) doorio::door_close();
  rs.door_closed = true;
  // The log shows where the run ended, as after any other run. The top
  // ends the program: its exit may reach the line driver's own session.
  services::write_closed_line(doorio::door_records().session);
  // Standard error is never the caller's line.
  if (!doorio::door_stderr_on_line()) write_stderr(stderr_message(failure, rs.home_dir));
  if (g_exit != nullptr) g_exit(exit_code);
  std::exit(exit_code);
}

}  // namespace door
