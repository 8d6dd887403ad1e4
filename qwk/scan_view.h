// What the message scan tells the caller while it builds MESSAGES.DAT: the
// door's screen implements it, tests record it.
#pragma once
#include <cstdint>
#include <string>

namespace qwk {

struct ScanSettings;

class ScanView {
 public:
  virtual ~ScanView() = default;

  // The caller has no protocol to be sent the packet with; nothing is scanned.
  virtual void no_protocol() = 0;
  // The scan begins (the caller's key timeout is lengthened for it) and ends.
  virtual void starting() = 0;
  virtual void finished() = 0;
  // No memory for the text buffers.
  virtual void out_of_memory() = 0;

  // The packet-settings summary and the head of the scan table.
  virtual void summary(const ScanSettings& settings) = 0;
  virtual void table_head() = 0;

  // A conference's row: its number and name, then (after any reports of
  // its pointer slot) the flags column and the last-read value, then the
  // High column (none without records past the pointer).
  virtual void row_start(int conference, const char* name) = 0;
  virtual void row_pointer(const std::string& flags, int32_t last_read) = 0;
  virtual void row_high(bool has_records, int32_t high_number) = 0;
  // Every 8th message taken of the conference, so a long one shows the scan alive.
  virtual void taken(int count) = 0;
  // The Your and Total columns; an aborted conference shows none.
  virtual void row_counts(int yours, int total) = 0;
  virtual void row_aborted() = 0;
  virtual void row_end() = 0;

  // A limit ended a conference early: not all new mail is in this packet.
  virtual void limit_notice() = 0;

  // An error or refusal, shown and logged; on_new_line ends the row first.
  virtual void report(const std::string& line) = 0;
  virtual void report_on_new_line(const std::string& line) = 0;
  // A block write failed with the system error: the reason, then the report.
  virtual void write_failed(int error) = 0;

  // Whether the caller pressed the abort key since the last poll.
  virtual bool abort_key() = 0;
  // True once the call is ending (carrier lost, time up).
  virtual bool stopping() = 0;
};

}  // namespace qwk
