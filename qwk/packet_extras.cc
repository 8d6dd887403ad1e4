#include "qwk/packet_extras.h"

#include <cstring>

#include "doorio/doorio.h"
#include "session/report.h"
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

void add_new_files() {
  if (session::user_settings().files_scan == 0) return;
  const int shown = show_progress(kNewFilesProgress);
  if (spitfire::write_new_files_list() == spitfire::NewFilesResult::kNoAreaFile) {
    // The progress text stays, the report follows it.
    session::report_text(kTextNoAreaFile);
    return;
  }
  doorio::door_backspace(shown);
}

void add_bulletins() {
  if (session::user_settings().bulletin_scan == 0) return;
  const int shown = show_progress(kBulletinsProgress);
  spitfire::copy_new_bulletins();
  doorio::door_backspace(shown);
  doorio::door_set_color(7);
}

}  // namespace

void add_new_files_and_bulletins() {
  add_new_files();
  add_bulletins();
}

}  // namespace qwk
