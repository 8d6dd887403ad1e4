// The D command: scan, build, send, and only then advance the pointers.
#include <cstring>
#include <string>
#include <string_view>

#include "dialogs/pointer_file.h"
#include "dialogs/pointers.h"
#include "door/command_loop.h"
#include "door/fatal_exit.h"
#include "door/packet_view.h"
#include "door/posting_view.h"
#include "door/scan_view.h"
#include "door/startup.h"
#include "doorio/doorio.h"
#include "host/fs.h"
#include "host/status.h"
#include "qwk/packet.h"
#include "qwk/packet_extras.h"
#include "qwk/scan.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/text_format.h"
#include "records/user_settings.h"
#include "reply/post_replies.h"
#include "reply/rep_intake.h"
#include "services/print_text.h"
#include "services/report.h"
#include "services/run_dirs.h"
#include "services/text_table.h"
#include "spitfire/conference_table.h"
#include "transfer/transfer.h"

namespace door {
namespace {

using doorio::door_print;
using doorio::door_set_color;

constexpr char kNotUpdated[] = "Message pointers not updated.\r\n";
constexpr char kCompressError[] = "* Error during Compress";

std::string packet_file(const Call& call, const char* extension) {
  return services::work_file(call.run, std::string(records::setting(call.config, records::kBbsId)) + extension);
}

// Sends the packet and, once the caller has it, records the delivery.
// False when the transfer failed (the pointers stay as they were).
bool send_packet(const Call& call, reply::StopPoint& stop) {
  if (transfer::transfer_packet(transfer_call(call), transfer::Direction::kSend, ".QWK") !=
      transfer::TransferResult::kTransferred) {
    // The work folder is left as it is, so the next D can offer this packet again instead of
    // scanning anew.
    door_print(kNotUpdated);
    return false;
  }
  // The order matters: a returned reply packet lies in the work folder and must be taken in before
  // the folder is emptied. Emptying it also removes MESSAGES.DAT, so the next D scans afresh
  // although last_scan_count is still above 0.
  record_download(call);
  take_returned_reply(call, stop);
  services::clear_work_dir(call.run);
  return true;
}

// A packet scanned earlier in this run and not yet delivered: offer it again
// (D) or throw it away and scan afresh (R). True when the command is over.
bool offer_waiting_packet(const Call& call, LoopState& loop) {
  door_set_color(15);
  doorio::door_newline();
  services::print_with_number(services::text(records::kTextPacketWaiting), loop.last_scan_count);
  doorio::door_newline();
  char answer = 0;
  // Any other answer, the 0 of an empty line included, puts the question again.
  while (!call.session.ending) {
    answer = next_answer([] {
      door_set_color(14);
      door_print(services::text(records::kTextDownloadOrRescan));
      door_print(" ");
    });
    if (answer == 'D' || answer == 'R') break;
  }
  if (answer == 'D' && !call.session.ending) {
    ScreenPacketView view(call.session, call.screen);
    // A packet already built, for example one whose transfer failed, is sent as it stands; it is
    // assembled only when the .QWK file is not there. After a failed assembly the scanned files
    // stay and the command is over.
    if (!services::file_exists(packet_file(call, ".QWK")) && !qwk::assemble_packet(packet_call(call, view))) {
      door_print(kCompressError);
      return true;
    }
    send_packet(call, loop.stopped_posting);
    return true;
  }
  services::clear_work_dir(call.run);
  return false;
}

// What the scan needs of this run: the caller's records, the protocol, and
// the new-files and bulletin step of call.
qwk::ScanSettings packet_scan_settings(const Call& call, const qwk::PacketCall& packet) {
  const doorio::DoorSession& ses = call.session;
  qwk::ScanSettings s =
      qwk::scan_settings(call.run, std::string_view(ses.user_name, strnlen(ses.user_name, sizeof ses.user_name)),
                         ses.local_mode != 0, call.settings, call.user);
  s.protocol_name = call.protocol.protocol_name;
  s.has_download_command = call.protocol.download_command[0] != '\0';
  // The lambda holds packet by reference, so the PacketCall must outlive every use of these
  // settings. scan_for_packet keeps it, and the view it reports to, as locals until the scan has
  // returned.
  s.extras = [&packet] { qwk::add_new_files_and_bulletins(packet); };
  return s;
}

}  // namespace

qwk::ScanResult scan_for_packet(const Call& call) {
  ScreenScanView view(call.session);
  ScreenPacketView extras_view(call.session, call.screen);
  const qwk::PacketCall packet = packet_call(call, extras_view);
  qwk::ScanResult r = qwk::scan_messages(packet_scan_settings(call, packet), call.conferences, view);
  // Out of memory ends the run with exit code 1, every other failure with 0.
  if (r.failed()) fatal_error(r.status, r.status.entry() == records::kTextNoMemory ? 1 : 0);
  return r;
}

// Two records of the caller go in here: user is the door's own UserSettings, while network_user
// comes from call.user.
qwk::PacketCall packet_call(const Call& call, qwk::PacketView& view) {
  const doorio::DoorSession& ses = call.session;
  const records::RunState& run = call.run;
  return qwk::PacketCall{.config = call.config,
                         .user = call.settings,
                         .table = call.conferences,
                         .home_dir = run.home_dir,
                         .work_dir = run.work_dir,
                         .drop_path = run.drop_path,
                         .gen_dir = ses.gen_dir,
                         .main_dir = ses.main_dir,
                         .user_name = ses.user_name,
                         .multi_node = run.multi_node,
                         .network_user = call.user.network_user,
                         .color = ses.color != 0,
                         .view = view};
}

namespace {

// The caller's lines of CONTROL.DAT, as the session has them now.
qwk::PacketCaller packet_caller(const doorio::DoorSession& ses) {
  // Reads at most the size of the array, so a field filled to its last byte without a closing zero
  // is not overrun. It needs the array itself: with a pointer, sizeof would give the wrong limit.
  auto text = [](const auto& field) { return std::string(field, strnlen(field, sizeof field)); };
  qwk::PacketCaller c;
  c.user_name = text(ses.user_name);
  c.first_name = text(ses.first_name);
  c.city = text(ses.city);
  c.data_phone = text(ses.data_phone);
  c.home_phone = text(ses.home_phone);
  c.security_text = text(ses.security_text);
  c.expiry_date = text(ses.expiry_date);
  c.last_call_date = text(ses.last_call_date);
  c.last_call_time = text(ses.last_call_time);
  c.uploads = text(ses.uploads);
  c.downloads = text(ses.downloads);
  c.upload_k = text(ses.upload_k);
  c.download_k = text(ses.download_k);
  c.daily_k = text(ses.daily_k);
  c.now_time = text(ses.now_time);
  c.today = text(ses.today);
  c.page_length = ses.page_length;
  c.times_on = ses.times_on;
  c.time_limit = ses.time_limit;
  // The fields above are copies made now, whereas clock reads the times each time it is called. It
  // refers to ses, which must therefore outlive the PacketCaller; text is a local and is captured
  // by value.
  c.clock = [text, &ses] {
    qwk::CallerClock clock;
    clock.time_left = doorio::door_time_left();
    clock.time_used = doorio::door_time_used();
    clock.now_time = text(ses.now_time);
    clock.today = text(ses.today);
    return clock;
  };
  return c;
}

}  // namespace

void write_control_file(const Call& call, int message_count) {
  ScreenPacketView view(call.session, call.screen);
  const host::Status written = qwk::write_control(packet_call(call, view), packet_caller(call.session), message_count);
  if (!written.ok()) fatal_error(written, 0);  // CONTROL.DAT not made
}

void record_download(const Call& call) {
  const doorio::DoorSession& s = call.session;
  records::UserSettings& u = call.settings;
  // Refreshed first, since the stamp takes today and now_time from the session and a long transfer
  // would leave them behind. Call this only after a delivery: stored pointers make later scans
  // pass over these messages.
  doorio::door_update_clock();
  records::stamp_last_packet(u, s.today, s.now_time);
  ++u.qwk_count;
  dialogs::save_pointers(call.conferences, u);
}

bool scan_found_mail(const records::RunState& run, int n) {
  if (n == 0) {
    services::report_error("No Messages Found.");
    return false;
  }
  // -1 marks a scan broken off part-way; its unfinished files are removed so that they cannot be
  // taken for a waiting packet.
  if (n == -1) {
    services::report_error("Message scan aborted.");
    services::clear_work_dir(run);
    return false;
  }
  return n > 0;
}

void take_returned_reply(const Call& call, reply::StopPoint& stop) {
  if (!services::file_exists(packet_file(call, ".REP"))) return;
  ScreenPostingView view(call.session, call.screen);
  const reply::ReplyCall replies = reply_call(call, view);
  const reply::RepIntake packet = reply::unpack_rep(replies);
  if (packet.accepted) {
    // A result of 0 is reported as a failed posting. rep_count grows by one for each packet, so
    // twelve replies in one packet still add 1.
    if (post_replies_or_end(replies, packet, stop)) {
      ++call.settings.rep_count;
    } else {
      services::report_text(records::kTextPostingFailed);
    }
  }
  doorio::door_newline();
}

void download_packet(const Call& call, LoopState& loop) {
  // Both tests are needed: a MESSAGES.DAT left from before this run meets a last_scan_count of -1
  // and is not offered. This also has to come before the pointers are cleared below, because
  // delivering the waiting packet saves the new pointers its scan left in the table.
  if (services::file_exists(services::work_file(call.run, "MESSAGES.DAT")) && loop.last_scan_count > 0) {
    if (offer_waiting_packet(call, loop)) return;
  }

  // A scan sets the new pointer of each conference it finishes. One that a
  // limit keeps it from must not carry the value of an earlier scan whose
  // packet was never taken: saving it would skip messages not delivered.
  spitfire::ConferenceTable& table = call.conferences;
  for (int k = 0; k < table.conference_count && k < spitfire::kMaxConferences; ++k) table.entries[k].new_pointer = 0;
  const qwk::ScanResult scan = scan_for_packet(call);
  const int n = scan.count;
  // Stored before the result is judged, so that after 0 or -1 the next D scans again.
  loop.last_scan_count = n;
  if (!scan_found_mail(call.run, n)) return;

  door_set_color(15);
  write_control_file(call, n);
  const int yours = scan.yours;
  doorio::door_printf("      Total Messages: %4d\r\n", n);
  doorio::door_printf("       Your Messages: %4d\r\n\n", yours);
  services::write_log(("Found " + std::to_string(n) + " messages.").c_str());
  // No message is addressed to the caller, so the index of personal messages is kept out of the
  // packet.
  if (yours == 0) host::remove_file(services::work_file(call.run, "PERSONAL.NDX"));

  // Not written: reported, and the packet is not made without it.
  (void)dialogs::write_pointer_file(call.conferences, call.config, call.run);

  const bool nobye = goodbye_disabled(call.config);
  char answer = 0;
  while (!call.session.ending) {
    answer = next_answer([nobye] {
      door_set_color(14);
      doorio::door_printf("Download Packet? <Y>es, <N>o%s? ", nobye ? "" : ", <G>oodbye when done");
      door_set_color(7);
    });
    // G is accepted only when the question offered it; with NOBYE set it leads to the question
    // again.
    if (answer == 'Y' || answer == 'N' || (answer == 'G' && !nobye)) break;
  }
  // Declining keeps the scanned files and last_scan_count, so the next D offers this packet
  // through offer_waiting_packet.
  if (call.session.ending || answer == 'N') {
    door_print(kNotUpdated);
    return;
  }
  ScreenPacketView packet_view(call.session, call.screen);
  if (!qwk::assemble_packet(packet_call(call, packet_view))) {
    door_print(kCompressError);
    return;
  }
  // The goodbye follows only a delivered packet; after a failed transfer the caller returns to the
  // menu and can try again.
  if (send_packet(call, loop.stopped_posting) && answer == 'G') say_goodbye(call.session, call.config, call.run);
}

}  // namespace door
