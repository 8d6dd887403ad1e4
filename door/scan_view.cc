/*
 * Draws the message scan on the caller's screen as a table that is printed piece by piece. A row
 * is built from left to right by row_start, row_pointer and row_high, then taken() flips a marker
 * in its last column until row_counts or row_aborted removes it. The pieces have fixed widths and
 * end without a newline, so the columns line up only when they are called in that order.
 */
#include "door/scan_view.h"

#include "doorio/doorio.h"
#include "host/fs.h"
#include "qwk/scan.h"
#include "records/text_format.h"
#include "services/print_text.h"
#include "services/report.h"
#include "services/text_table.h"

namespace door {

void ScreenScanView::no_protocol() {
  doorio::door_print(services::text(records::kTextNoProtocol));
  doorio::door_newline();
}

void ScreenScanView::starting() {
  doorio::door_newline();
  // Sets the key timeouts for the time of the scan; finished() sets the other pair, so the two
  // calls belong together.
  doorio::door_set_key_timeout(30, 60);
}

void ScreenScanView::finished() {
  doorio::door_newline();
  doorio::door_set_key_timeout(1, 5);
}

void ScreenScanView::out_of_memory() {
  services::report_text(records::kTextNoMemory);
  services::print_with_numbers(services::text(records::kTextMemoryAskedAndFree), 65536L, 0L);
}

void ScreenScanView::summary(const qwk::ScanSettings& settings) {
  doorio::door_set_color(11);
  doorio::door_print("User Name: ");
  doorio::door_print(settings.caller_name.c_str());
  doorio::door_newline();
  doorio::door_print("Max Msgs : ");
  if (settings.max_per_packet == 0)
    doorio::door_print("Unlimited");
  else
    doorio::door_printf("%u", static_cast<unsigned>(settings.max_per_packet));
  doorio::door_newline();
  doorio::door_print("Protocol : ");
  doorio::door_print(settings.protocol_name.c_str());
  doorio::door_newline();
  const char* d = settings.last_packet_date;
  // The date holds its first pair of digits last on the screen: "940317" is shown as "03-17-94".
  // Six characters are read without a check, so a shorter string must not be passed.
  doorio::door_printf("Last QWK : %c%c-%c%c-%c%c", d[2], d[3], d[4], d[5], d[0], d[1]);
  doorio::door_newline();
  doorio::door_newline();
}

void ScreenScanView::table_head() {
  doorio::door_set_color(12);
  doorio::door_print("Hit <SPACE> to abort scan...");
  doorio::door_newline();
  doorio::door_set_color(15);
  std::string line(66, '\xC4');
  doorio::door_print(("\xDA" + line + "\xBF").c_str());
  doorio::door_newline();
  doorio::door_print("\xB3                               Last      High     Your    Total   \xB3");
  doorio::door_newline();
  doorio::door_print("\xB3  #  Conference     Flags      Read     Message   Msgs   Messages \xB3");
  doorio::door_newline();
  doorio::door_print(("\xC0" + line + "\xD9").c_str());
  doorio::door_newline();
  doorio::door_set_color(7);
}

void ScreenScanView::row_start(int conference, const char* name) {
  doorio::door_printf(" %3d ", conference);
  // The name is both padded and cut to 12 characters, so a long one cannot push the later columns
  // out of line.
  doorio::door_printf(" %-12.12s   ", name);
}

void ScreenScanView::row_pointer(const std::string& flags, int32_t last_read) {
  doorio::door_printf("%-9s %5ld    ", flags.c_str(), static_cast<long>(last_read));
}

void ScreenScanView::row_high(bool has_records, int32_t high_number) {
  if (!has_records) {
    // Both branches print 9 columns and end in three blanks; the last blank is the place that
    // taken() and row_counts() back over.
    doorio::door_print("     0   ");
  } else {
    doorio::door_printf(" %5ld   ", static_cast<long>(high_number));
  }
}

// The marker after the row turns on and off by turns.
void ScreenScanView::taken(int count) {
  // One column is taken back and one is printed, so the row keeps its width however often this is
  // called. Counts 1 to 15 show a star, 16 a blank, 17 a star again.
  doorio::door_backspace(1);
  doorio::door_putc(count % 16 == 0 ? ' ' : '*');
}

void ScreenScanView::row_counts(int yours, int total) {
  // Removes the marker, or the last blank of row_high when no message was taken, so the totals
  // start in the same column either way.
  doorio::door_backspace(1);
  doorio::door_printf("  %3d  ", yours);
  doorio::door_printf("  %5d", total);
}

void ScreenScanView::row_aborted() {
  doorio::door_backspace(1);
  doorio::door_newline();
}

void ScreenScanView::row_end() { doorio::door_newline(); }

void ScreenScanView::limit_notice() {
  doorio::door_set_color(12);
  doorio::door_print(services::text(records::kTextPacketLimitReached));
  doorio::door_newline();
  doorio::door_newline();
}

void ScreenScanView::report(const std::string& line) { services::report_error(line.c_str()); }

void ScreenScanView::report_on_new_line(const std::string& line) {
  // A scan row may still be unfinished, so the report moves off it first.
  doorio::door_newline();
  services::report_error(line.c_str());
}

void ScreenScanView::write_failed(int error) {
  doorio::door_newline();
  doorio::door_print(host::error_text(error).c_str());
  doorio::door_newline();
  services::report_error("Disk may be full.");
}

// Matches the <SPACE> named in the table heading; another key does not count as an abort.
bool ScreenScanView::abort_key() { return doorio::door_inkey() == ' '; }

bool ScreenScanView::stopping() { return session_.ending != 0; }

}  // namespace door
