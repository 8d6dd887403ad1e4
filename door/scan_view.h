// The caller's screen as the message scan shows it.
#pragma once
#include <cstdint>
#include <string>

#include "doorio/doorio.h"
#include "qwk/scan_view.h"

namespace door {

// Each method prints one piece of the scan's display or answers one question for it. The view
// stores no progress of its own, so the caller of these methods keeps the order of the row pieces.
class ScreenScanView : public qwk::ScanView {
 public:
  // stopping() watches session's ending.
  explicit ScreenScanView(const doorio::DoorSession& session) : session_(session) {}

  void no_protocol() override;
  void starting() override;
  void finished() override;
  void out_of_memory() override;
  void summary(const qwk::ScanSettings& settings) override;
  void table_head() override;
  void row_start(int conference, const char* name) override;
  void row_pointer(const std::string& flags, int32_t last_read) override;
  void row_high(bool has_records, int32_t high_number) override;
  // Expects the cursor just after row_high's output or an earlier marker, because it erases one
  // column before printing.
  void taken(int count) override;
  void row_counts(int yours, int total) override;
  void row_aborted() override;
  void row_end() override;
  void limit_notice() override;
  void report(const std::string& line) override;
  void report_on_new_line(const std::string& line) override;
  void write_failed(int error) override;
  bool abort_key() override;
  bool stopping() override;

 private:
  // Held by reference, so the session must outlive the view, and stopping() sees a change to
  // ending at once.
  const doorio::DoorSession& session_;
};

}  // namespace door
