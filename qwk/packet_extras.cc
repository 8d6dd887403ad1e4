#include "qwk/packet_extras.h"

#include <cstring>
#include <vector>

#include "doorio/doorio.h"
#include "session/report.h"
#include "session/session_state.h"
#include "session/user_settings.h"
#include "spitfire/bulletins.h"
#include "spitfire/new_files.h"

namespace qwk {
namespace {

constexpr char kNewFilesProgress[] = "Scanning for New Files ";
constexpr char kBulletinsProgress[] = "Scanning for New Bulletins ";
constexpr int kTextNoAreaFile = 47;

int show_progress(const char* text) {
  doorio::door_set_color(9);
  doorio::door_print(text);
  return static_cast<int>(std::strlen(text));
}

// Where the scans read the BBS's files and leave the packet's.
spitfire::FileScanDirs scan_dirs() {
  const session::RunState& run = session::run_state();
  return {doorio::session().gen_dir, run.work_dir, run.multi_node};
}

// Dates the lists and bulletins could not give, on the local console.
void show_stamp_failures(const std::vector<spitfire::StampFailure>& failures) {
  for (spitfire::StampFailure f : failures) session::local_console(spitfire::stamp_failure_text(f));
}

void add_new_files() {
  if (session::user_settings().files_scan == 0) return;
  const int shown = show_progress(kNewFilesProgress);
  const spitfire::NewFilesOutcome listed = spitfire::write_new_files_list(
      session::user_settings(), spitfire::conferences(), scan_dirs(), [] { return doorio::session().ending != 0; });
  show_stamp_failures(listed.stamp_failures);
  if (listed.result == spitfire::NewFilesResult::kNoAreaFile) {
    // The progress text stays, the report follows it.
    session::report_text(kTextNoAreaFile);
    return;
  }
  doorio::door_backspace(shown);
}

void add_bulletins() {
  if (session::user_settings().bulletin_scan == 0) return;
  const int shown = show_progress(kBulletinsProgress);
  show_stamp_failures(spitfire::copy_new_bulletins(session::user_settings(), spitfire::conferences(),
                                                   doorio::session().color != 0, scan_dirs()));
  doorio::door_backspace(shown);
  doorio::door_set_color(7);
}

}  // namespace

void add_new_files_and_bulletins() {
  add_new_files();
  add_bulletins();
}

}  // namespace qwk
