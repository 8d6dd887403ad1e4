#include "reply/rep_intake.h"

#include <cstring>
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "host/file.h"
#include "reply/crc32.h"
#include "session/config.h"
#include "session/report.h"
#include "session/run_program.h"
#include "session/session_state.h"
#include "session/user_settings.h"

namespace reply {
namespace {

int caller_format() {
  char f = session::user_settings().pack_format;
  return (f >= '1' && f <= '3') ? f - '0' : 1;
}

// Runs a configured command line with extra arguments kept whole (a path
// holding a blank stays one argument). A program that did not run or ended
// with a nonzero code is shown and logged under what, followed by outcome:
// the archiver may have refused the packet (unsafe member names, links,
// oversized members) or met a full disk, and the caller should know why
// nothing gets posted. Its own words go to the sysop's screen.
// Returns that line, empty when all went well.
std::string run_configured(const std::string& command, const std::vector<std::string>& extra, const std::string& what,
                           const char* outcome) {
  std::vector<std::string> argv = session::split_command(command);
  if (argv.empty()) return "";
  argv.insert(argv.end(), extra.begin(), extra.end());
  int code = session::run_program(argv);
  if (code == 0) return "";
  return "* " + what + ": " + argv[0] +
         (code < 0 ? std::string(" could not be run") : " failed or refused it (code " + std::to_string(code) + ")") +
         outcome;
}

}  // namespace

RepIntakeState& rep_intake() {
  static RepIntakeState state;
  return state;
}

bool rep_packet_crc(const char* path, uint32_t* crc) {
  host::File f;
  if (!f.open(path, host::OpenMode::kRead)) return false;
  uint8_t buffer[128] = {};
  int got = 0;
  while (got < 128) {
    int64_t n = f.read(buffer + got, 128 - got);
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  *crc = crc32_block(buffer, sizeof buffer);
  return true;
}

bool unpack_rep() {
  RepIntakeState& st = rep_intake();
  const std::string bbsid = session::setting(session::kBbsId);
  const std::string packet = session::work_file(bbsid + ".REP");
  st.pending = false;

  if (session::setting(session::kDupCheck)[0] != 'N') {
    uint32_t c = 0;
    if (!rep_packet_crc(packet.c_str(), &c)) {
      session::report_text(9);
      return false;
    }
    // The packet whose posting stopped part-way may come again: its
    // remaining replies are posted, the ones already in are skipped.
    const session::UserSettings& u = session::user_settings();
    if (c == u.last_rep_crc && !u.rep_in_progress) {
      session::report_error("* Rejecting Duplicate REP packet.");
      return false;
    }
    st.pending = true;
    st.pending_crc = c;
  }

  std::string command = session::packer_unpack_command(caller_format());
  std::string shown = command + " " + packet + " " + session::run_state().work_dir;
  doorio::door_newline();
  doorio::door_set_color(14);
  doorio::door_print_list("un", session::packer_name(caller_format()), "'ing ", bbsid.c_str(), ".REP\r\n", nullptr);
  doorio::door_set_color(7);
  session::show_shell_banner(shown);
  doorio::door_set_color(11);

  // The archiver writes to the sysop's terminal: keep the caller window's
  // rows to put them back afterwards.
  const session::KeptCallerWindow window;

  // An unpacker that failed may have left a message file cut anywhere (a
  // full disk): posting from it would lose the rest for good, since the
  // packet would count as taken. Nothing is posted and it can come again.
  std::string unpack_error = run_configured(command, {packet, session::run_state().work_dir},
                                            "Unpacking " + bbsid + ".REP", ", nothing posted");
  const char* after = session::setting(session::kAfter);
  std::string after_error =
      after[0] && unpack_error.empty() ? run_configured(after, {}, "After unpacking " + bbsid + ".REP", "") : "";

  window.restore();
  // Reported once the screen is back, so the sysop sees it too.
  if (!unpack_error.empty()) session::report_error(unpack_error.c_str());
  if (!after_error.empty()) session::report_error(after_error.c_str());
  if (!unpack_error.empty()) {
    st.pending = false;
    return false;
  }
  return true;
}

}  // namespace reply
