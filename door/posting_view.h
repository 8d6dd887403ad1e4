// The caller's screen as taking in and posting a reply packet show it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "doorio/doorio.h"
#include "host/screen.h"
#include "reply/posting_view.h"
#include "services/run_program.h"

namespace door {

class ScreenPostingView : public reply::PostingView {
 public:
  // stopping() watches session's ending; the archiver's run keeps screen's
  // caller window.
  ScreenPostingView(const doorio::DoorSession& session, host::Screen& screen) : session_(session), screen_(screen) {}

  void unpacking(std::string_view packer_name, std::string_view bbsid, const std::string& command) override;
  void unpacked() override;
  void report(const std::string& line) override;
  void posting_started() override;
  void wrong_board(std::string_view ours, std::string_view received) override;
  void listing_head() override;
  void no_memory(long bytes) override;
  void replies_start() override;
  void reply_posted(const reply::ListedReply& reply) override;
  void reply_refused(int conference) override;
  void posted_count(int posted) override;
  bool stopping() override;
  void conference_answer(reply::ConferenceAnswer answer, int conference) override;
  void pointer_set(int conference, int32_t value) override;
  void max_number_set(int number) override;
  void files_scan_set(bool on) override;
  void bulletin_scan_set(bool on) override;

 private:
  const doorio::DoorSession& session_;
  host::Screen& screen_;
  // The archiver writes to the sysop's terminal: the caller window's rows
  // are kept while it runs and put back afterwards.
  std::optional<services::KeptCallerWindow> window_;
};

}  // namespace door
