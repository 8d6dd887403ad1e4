#include "door/auto_pilot.h"

#include <string>

#include "dialogs/pointer_file.h"
#include "door/command_loop.h"
#include "door/packet_view.h"
#include "door/posting_view.h"
#include "doorio/doorio.h"
#include "host/fs.h"
#include "qwk/packet.h"
#include "records/config.h"
#include "records/run_state.h"
#include "reply/post_replies.h"
#include "reply/rep_intake.h"
#include "services/report.h"
#include "services/run_dirs.h"
#include "services/text_table.h"
#include "spitfire/conference_table.h"
#include "transfer/transfer.h"

namespace door {

void auto_pilot(const Call& call) {
  services::write_log("Pelorin Auto-Pilot");

  // The reply packet waiting in LOCALDIR; it is copied, not moved, so the
  // duplicate check is what keeps a second run from posting it again.
  const std::string bbsid = records::setting(call.config, records::kBbsId);
  const transfer::TransferCall transfer = transfer_call(call);
  bool received = transfer::transfer_packet(transfer, transfer::Direction::kReceive, ".REP") ==
                  transfer::TransferResult::kTransferred;
  if (services::file_exists(services::work_file(call.run, bbsid + ".REP"))) {
    ScreenPostingView view(call.session, call.screen);
    const reply::ReplyCall replies = reply_call(call, view);
    const reply::RepIntake packet = reply::unpack_rep(replies);
    reply::StopPoint stop;  // one packet, posted once
    if (received && packet.accepted && !post_replies_or_end(replies, packet, stop))
      services::report_text(records::kTextPostingFailed);
  }
  if (received) services::clear_work_dir(call.run);

  const qwk::ScanResult scan = scan_for_packet(call);
  const int n = scan.count;
  if (!scan_found_mail(call.run, n)) return;

  write_control_file(call, n);
  services::write_log(("Found " + std::to_string(n) + " messages.").c_str());
  if (scan.yours == 0) host::remove_file(services::work_file(call.run, "PERSONAL.NDX"));
  // When not written, no packet is made.
  (void)dialogs::write_pointer_file(call.conferences, call.config, call.run);
  // No packet made, or not copied: nothing is recorded, the pointers stay.
  ScreenPacketView packet_view(call.session, call.screen);
  if (!qwk::assemble_packet(packet_call(call, packet_view))) return;
  if (transfer::transfer_packet(transfer, transfer::Direction::kSend, ".QWK") != transfer::TransferResult::kTransferred)
    return;
  record_download(call);  // date, time, count and the new pointers
  services::clear_work_dir(call.run);
}

}  // namespace door
