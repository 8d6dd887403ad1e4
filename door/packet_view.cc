/*
 * Turns the events of building a packet into coloured lines on the caller's screen. The scan
 * events come in pairs: the first prints a progress text, and the second backs over exactly that
 * text. Between packing() and packed() the view holds a copy of the caller window, since the
 * archiver may draw over it.
 */
#include "door/packet_view.h"

#include <cstring>

#include "doorio/doorio.h"
#include "services/report.h"

namespace door {
namespace {

constexpr char kNewFilesProgress[] = "Scanning for New Files ";
constexpr char kBulletinsProgress[] = "Scanning for New Bulletins ";

void show_progress(const char* text) {
  doorio::door_set_color(9);
  doorio::door_print(text);
}

// The count comes from the same constant that was printed, so nothing else may be printed in
// between.
void take_back(const char* text) { doorio::door_backspace(static_cast<int>(std::strlen(text))); }

}  // namespace

void ScreenPacketView::new_files_started() { show_progress(kNewFilesProgress); }

void ScreenPacketView::new_files_done() { take_back(kNewFilesProgress); }

void ScreenPacketView::bulletins_started() { show_progress(kBulletinsProgress); }

void ScreenPacketView::bulletins_done() {
  take_back(kBulletinsProgress);
  doorio::door_set_color(7);
}

void ScreenPacketView::packing(std::string_view packer_name, std::string_view bbsid, const std::string& command) {
  const std::string packer(packer_name);
  const std::string id(bbsid);
  doorio::door_newline();
  doorio::door_set_color(14);
  doorio::door_print_list(packer.c_str(), "'ing ", id.c_str(), ".QWK, Please Wait..", nullptr);
  doorio::door_newline();
  services::show_shell_banner(command);
  window_.emplace(screen_);
}

void ScreenPacketView::packed() {
  // Without an earlier packing() there is no window, and nothing is restored.
  if (window_) window_->restore();
  window_.reset();
}

void ScreenPacketView::report(const std::string& line) { services::report_error(line.c_str()); }

bool ScreenPacketView::stopping() { return session_.ending != 0; }

}  // namespace door
