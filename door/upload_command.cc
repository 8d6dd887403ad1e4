// The U and P commands: a reply packet or a pointer file from the caller.
#include <string>

#include "dialogs/pointer_file.h"
#include "door/command_loop.h"
#include "door/fatal_exit.h"
#include "doorio/doorio.h"
#include "reply/post_replies.h"
#include "reply/rep_intake.h"
#include "session/config.h"
#include "session/report.h"
#include "session/session_state.h"
#include "session/text_table.h"
#include "session/user_settings.h"
#include "spitfire/conference_table.h"
#include "transfer/transfer.h"

namespace door {
namespace {

// A caller at the local keyboard copies files instead of running a protocol,
// so needs none.
bool protocol_available() {
  if (transfer::download_command()[0] || doorio::session().local_mode) return true;
  doorio::door_print(session::text(52));
  doorio::door_print("\r\n");
  return false;
}

}  // namespace

uint16_t post_replies_or_end() {
  const reply::PostResult r = reply::post_replies();
  if (r.out_of_memory) fatal_error(1);
  return r.count;
}

void upload_reply_packet() {
  if (!protocol_available()) return;
  const bool received =
      transfer::transfer_packet(transfer::Direction::kReceive, ".REP") == transfer::TransferResult::kTransferred;
  if (received && reply::unpack_rep() && !post_replies_or_end()) session::report_text(40);
  if (received) {
    session::clear_work_dir();
    // Counted even when the duplicate check refused the packet: the caller did send one.
    ++session::user_settings().rep_count;
    doorio::door_newline();
  }
}

void receive_pointer_file() {
  if (!protocol_available()) return;
  // The file in WorkDir decides, whatever the transfer said.
  (void)transfer::transfer_packet(transfer::Direction::kReceive, ".PNT");
  if (session::file_exists(session::work_file(std::string(session::setting(session::kBbsId)) + ".PNT"))) {
    doorio::door_print("Resetting pointers...\r\n");
    dialogs::read_pointer_file(spitfire::conferences(), session::config(), session::run_state());
    session::clear_work_dir();
  }
}

}  // namespace door
