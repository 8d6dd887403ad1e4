/*
 * Builds CONTROL.DAT, the packet's description of the board, the caller and the conferences, as
 * text lines ending in CR LF. control_text puts together the whole text in memory: fixed lines
 * first, then two per named conference, the three screen names, and the user information block if
 * the caller asked for it. write_control stores that text in the work folder and turns a failure
 * into a report and a Status. Lines carry no labels, so their order and number are the format.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/file.h"
#include "host/status.h"
#include "qwk/packet.h"
#include "qwk/packet_call.h"
#include "records/config.h"
#include "records/dates.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "services/text_table.h"
#include "spitfire/conference_table.h"
#include "spitfire/spitfire_files.h"

namespace qwk {
namespace {

// Changes ASCII letters and leaves all other bytes alone, so accented characters of a DOS code
// page stay intact.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// YYMMDD shown as MM-DD-YY.
std::string mm_dd_yy(const char* d) {
  // Reads at most six characters, so d need not end in a NUL after them. "261219" gives
  // "12-19-26"; a shorter date is returned as it is.
  std::string s(d, strnlen(d, 6));
  if (s.size() < 6) return s;
  return s.substr(2, 2) + "-" + s.substr(4, 2) + "-" + s.substr(0, 2);
}

// An empty value still gives a line, which keeps the ones after it in their places.
void line(std::string& out, const std::string& text) {
  out += text;
  out += "\r\n";
}

// Adds 26 lines, whether or not SFDOORS is found. Without it the K counts come from the caller's
// record, the conference is the first and the daily allowance is 0.
void user_info_block(std::string& out, const PacketCall& call, const PacketCaller& ses) {
  const spitfire::ConferenceTable& table = call.table;
  int conference_index = 0;
  long daily_bytes = 0;
  std::string download_k = ses.download_k, upload_k = ses.upload_k;
  spitfire::SfDoorsValues sf;
  if (spitfire::read_sfdoors({call.gen_dir, call.main_dir}, &sf)) {
    // atol gives 0 for text that is no number, which the range test below refuses. Conference
    // numbers start at 1 and entries at 0.
    long c = std::atol(sf.conference.c_str());
    // A conference number the table does not hold falls back to the first.
    if (c > 0 && c <= table.conference_count) conference_index = static_cast<int>(c - 1);
    daily_bytes = std::atol(sf.daily_bytes.c_str());
    download_k = sf.download_k;
    upload_k = sf.upload_k;
  }
  // Whole kilobytes, rounded down: 102400 bytes give 100.
  long allowance = daily_bytes / 1024;
  line(out, "0");
  line(out, std::to_string(ses.page_length));
  line(out, ses.user_name);
  line(out, ses.first_name);
  line(out, ses.city);
  line(out, ses.data_phone);
  line(out, ses.home_phone);
  line(out, ses.security_text);
  line(out, ses.expiry_date.substr(0, 6));
  line(out, mm_dd_yy(ses.last_call_date.c_str()));
  line(out, ses.last_call_time);
  line(out, std::to_string(ses.times_on));
  line(out, table.entries[conference_index].name);
  line(out, upload_k);
  line(out, ses.downloads);
  line(out, download_k);
  line(out, ses.uploads);
  line(out, std::to_string(ses.time_limit));
  // Read once, so the time left, time used, time and date below belong to the same moment; without
  // a clock they take the defaults of CallerClock.
  const CallerClock clock = ses.clock ? ses.clock() : CallerClock{};
  line(out, std::to_string(clock.time_left));
  line(out, std::to_string(clock.time_used));
  line(out, std::to_string(allowance));
  // May go below zero: with no allowance and 30 K used today it is -30.
  line(out, std::to_string(allowance - std::atol(ses.daily_k.c_str())));
  line(out, ses.daily_k);
  line(out, clock.now_time);
  line(out, clock.today);
  line(out, call.setting(records::kBbsName));
}

}  // namespace

std::string control_text(const PacketCall& call, const PacketCaller& ses, int message_count) {
  const spitfire::ConferenceTable& table = call.table;
  std::string out;
  line(out, call.setting(records::kBbsName));
  line(out, call.setting(records::kBbsCity));
  line(out, call.setting(records::kBbsPhone));
  line(out, std::string(call.setting(records::kSysopName)) + ", Sysop");
  line(out, std::string("000,") + call.setting(records::kBbsId));
  line(out, records::packet_date(ses.today) + "," + ses.now_time);
  line(out, upper(ses.user_name));
  line(out, " ");
  line(out, "0");
  line(out, std::to_string(message_count));
  // One less than the number of conferences, so five give 4. The cast to int comes before the
  // subtraction, so none gives -1.
  line(out, std::to_string(static_cast<int>(table.accessible_count) - 1));
  for (int k = 0; k < table.conference_count && k < spitfire::kMaxConferences; ++k) {
    const spitfire::ConferenceEntry& e = table.entries[k];
    // An unnamed entry is passed over without renumbering the rest: with no conference 3, the list
    // goes from 2 to 4.
    if (e.name[0] == '\0') continue;
    // An extended packet names the conference in full.
    std::string shown = records::qwke(call.user) ? e.name : spitfire::display_name(table, e);
    line(out, std::to_string(k + 1));
    line(out, e.public_flag ? upper(shown) : shown);
  }
  // The names are listed whether or not the packet holds these files.
  line(out, "WELCOME");
  line(out, "NEWS");
  line(out, "GOODBYE");
  if (records::include_user_info(call.user)) user_info_block(out, call, ses);
  return out;
}

host::Status write_control(const PacketCall& call, const PacketCaller& caller, int message_count) {
  std::string text = control_text(call, caller, message_count);
  host::File f;
  const std::string path = call.work_file("CONTROL.DAT");
  // The text is complete before the file is opened; the empty Status returned here means success.
  if (f.open(path, host::OpenMode::kCreate) && f.write_all(text)) return {};
  host::Status failure = host::Status::from_error(f.error(), path, records::kTextConferenceListOrControl);
  call.view.report(services::text(records::kTextConferenceListOrControl));
  return failure;
}

}  // namespace qwk
