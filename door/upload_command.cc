// The U and P commands: a reply packet or a pointer file from the caller.
#include <string>

#include "dialogs/pointer_file.h"
#include "door/command_loop.h"
#include "door/fatal_exit.h"
#include "door/posting_view.h"
#include "doorio/doorio.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "reply/post_replies.h"
#include "reply/rep_intake.h"
#include "services/report.h"
#include "services/run_dirs.h"
#include "services/text_table.h"
#include "services/user_record.h"
#include "spitfire/conference_table.h"
#include "transfer/transfer.h"

namespace door {
namespace {

// A caller at the local keyboard copies files instead of running a protocol,
// so needs none.
bool protocol_available(const Call& call) {
  // An empty command string means that no protocol is set.
  if (call.protocol.download_command[0] || call.session.local_mode) return true;
  doorio::door_print(services::text(records::kTextNoProtocol));
  doorio::door_print("\r\n");
  return false;
}

}  // namespace

// Gathers what the reply code needs from the call. The initializers are designated, so they must
// keep the order in which ReplyCall declares its members. users_path and user_record together
// locate the caller's record in USERS.PEL.
reply::ReplyCall reply_call(const Call& call, reply::PostingView& view) {
  return reply::ReplyCall{.config = call.config,
                          .user = call.settings,
                          .user_name = call.session.user_name,
                          .table = call.conferences,
                          .work_dir = call.run.work_dir,
                          .drop_path = call.run.drop_path,
                          .view = view,
                          .today = call.session.today,
                          .now_time = call.session.now_time,
                          .users_path = services::users_path(call.run.home_dir),
                          .user_record = call.user.user_record};
}

// Filled by position, so the order here must match the members of TransferCall.
transfer::TransferCall transfer_call(const Call& call) {
  return transfer::TransferCall{call.session, call.config, call.run, call.protocol, call.screen};
}

// Returns only when posting ended with a good status, because fatal_error ends the run; a count of
// 0 therefore means that nothing was posted, not that memory ran out.
uint16_t post_replies_or_end(const reply::ReplyCall& call, const reply::RepIntake& packet, reply::StopPoint& stop) {
  const reply::PostResult r = reply::post_replies(call, packet, stop);
  if (!r.status.ok()) fatal_error(r.status, 1);  // no memory, reported
  return r.count;
}

// Receives the packet, unpacks it, posts its replies and clears the work directory, in that order.
// Without a completed transfer nothing is unpacked or counted.
void upload_reply_packet(const Call& call, LoopState& loop) {
  if (!protocol_available(call)) return;
  const bool received = transfer::transfer_packet(transfer_call(call), transfer::Direction::kReceive, ".REP") ==
                        transfer::TransferResult::kTransferred;
  if (received) {
    // Declared before the ReplyCall that carries it, so it is still there while the packet is
    // unpacked and posted.
    ScreenPostingView view(call.session, call.screen);
    const reply::ReplyCall replies = reply_call(call, view);
    const reply::RepIntake packet = reply::unpack_rep(replies);
    // The count is looked at only for an accepted packet: a refused one is neither posted nor
    // reported here as a failed posting.
    if (packet.accepted && !post_replies_or_end(replies, packet, loop.stopped_posting))
      services::report_text(records::kTextPostingFailed);
    // Waits until posting is over, since the ReplyCall works with this same directory.
    services::clear_work_dir(call.run);
    // Counted even when the duplicate check refused the packet: the caller did send one.
    ++call.settings.rep_count;
    doorio::door_newline();
  }
}

void receive_pointer_file(const Call& call) {
  if (!protocol_available(call)) return;
  // The file in WorkDir decides, whatever the transfer said.
  (void)transfer::transfer_packet(transfer_call(call), transfer::Direction::kReceive, ".PNT");
  // The name is built from the configured BBS id, so a pointer file under another name is not
  // taken.
  if (services::file_exists(
          services::work_file(call.run, std::string(records::setting(call.config, records::kBbsId)) + ".PNT"))) {
    doorio::door_print("Resetting pointers...\r\n");
    dialogs::read_pointer_file(call.conferences, call.config, call.run);
    // Since the file's presence alone decides, one left behind would be applied again by the next
    // P command even if its transfer failed.
    services::clear_work_dir(call.run);
  }
}

}  // namespace door
