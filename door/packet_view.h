// The caller's screen as the packet's extras and its archiver run show them.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "doorio/doorio.h"
#include "host/screen.h"
#include "qwk/packet_view.h"
#include "services/run_program.h"

namespace door {

class ScreenPacketView : public qwk::PacketView {
 public:
  // stopping() watches session's ending; the archiver's run keeps screen's
  // caller window.
  ScreenPacketView(const doorio::DoorSession& session, host::Screen& screen) : session_(session), screen_(screen) {}

  void new_files_started() override;
  void new_files_done() override;
  void bulletins_started() override;
  void bulletins_done() override;
  void packing(std::string_view packer_name, std::string_view bbsid, const std::string& command) override;
  void packed() override;
  void report(const std::string& line) override;
  bool stopping() override;

 private:
  const doorio::DoorSession& session_;
  host::Screen& screen_;
  // The archiver writes to the sysop's terminal: the caller window's rows
  // are kept while it runs and put back afterwards.
  std::optional<services::KeptCallerWindow> window_;
};

}  // namespace door
