// Sending and receiving a packet: the time estimate, then the caller's
// protocol program on the line, or a local copy.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/text_format.h"
#include "services/print_text.h"
#include "services/report.h"
#include "services/run_program.h"
#include "services/text_table.h"
#include "transfer/local_copy.h"
#include "transfer/transfer.h"

namespace transfer {
namespace {

// After a protocol run: the line counts as done after this much silence,
// and the wait ends after the limit even if the caller's side keeps talking.
constexpr int kSettleQuietMs = 200;
constexpr int kSettleLimitMs = 1000;

// The time estimate before a send. False when the caller has too little
// time left.
bool estimate_fits(const doorio::DoorSession& s, int32_t size) {
  int32_t t = transfer_tenths(size, s.baud_text);
  if (t > 0) {
    doorio::door_set_color(15);
    doorio::door_print_ansi("Transfer Time: ");
    doorio::door_set_color(11);
    if (t < 10) doorio::door_print("0");
    doorio::door_print_list(tenths_text(t).c_str(), " mins. (approx.)", nullptr);
  }
  doorio::door_newline();
  if (s.minutes_allowed < t / 10) {
    services::report_error("Insufficient time remaining for transfer.");
    return false;
  }
  return true;
}

TransferResult run_protocol(const TransferCall& call, Direction direction, const std::string& packet,
                            const std::string& extension) {
  const std::string bbsid = records::setting(call.config, records::kBbsId);
  doorio::door_set_color(15);
  doorio::door_print("  Packet name: ");
  doorio::door_set_color(11);
  doorio::door_print_list(bbsid.c_str(), extension.c_str(), "\r\n", nullptr);
  doorio::door_set_color(14);
  doorio::door_print_list(services::text(records::kTextProtocolHeading), " ", call.protocol.protocol_name, "\r\n",
                          nullptr);
  doorio::door_set_color(12);
  doorio::door_print("Hit <Ctrl-X> to abort...");

  const std::string command =
      direction == Direction::kSend ? call.protocol.download_command : call.protocol.upload_command;
  const MacroValues values{macro_rate(call.session, call.config), call.session.port_text, packet, call.run.work_dir};
  std::string shown = command;
  expand_macros(&shown, values);
  services::show_shell_banner(shown);

  // The protocol program may draw on the sysop's screen; the caller window
  // is put back afterwards.
  const services::KeptCallerWindow window(call.screen);

  std::vector<std::string> argv = command_arguments(command, values);
  int code = -1;
  if (argv.empty()) {
    doorio::door_print_local("* Protocol command is empty or has more than ten arguments\r\n");
  } else {
    code = services::run_program(call.config, services::program_call(call.session, call.run), argv,
                                 services::ProgramKind::kProtocol);
    // The caller's program may still be finishing its end of the protocol:
    // wait until the line goes quiet before the door speaks again, and drop
    // what it sent last, so protocol bytes are not taken for keys at the
    // next prompt.
    doorio::door_settle_input(kSettleQuietMs, kSettleLimitMs);
  }

  window.restore();
  doorio::door_newline();
  // The door's own directory never changes: the protocol ran in WorkDir as
  // a child process of its own.
  if (code != 0) {
    doorio::door_set_color(12);
    doorio::door_print_list(services::text(records::kTextTransferFailed), " ", bbsid.c_str(), extension.c_str(), "\r\n",
                            nullptr);
    // The log names the packet, as the caller was shown.
    services::write_log((std::string(services::text(records::kTextTransferFailed)) + " " + bbsid + extension).c_str());
    return TransferResult::kFailed;
  }
  doorio::door_set_color(14);
  doorio::door_print_list(bbsid.c_str(), extension.c_str(), " ", services::text(records::kTextTransferSucceeded),
                          "\r\n", nullptr);
  services::write_log(services::text(records::kTextTransferSucceeded));
  doorio::door_set_color(15);
  return TransferResult::kTransferred;
}

}  // namespace

TransferResult transfer_packet(const TransferCall& call, Direction direction, const char* extension) {
  const doorio::DoorSession& s = call.session;
  const std::string bbsid = records::setting(call.config, records::kBbsId);
  const std::string ext = extension;
  const std::string packet = call.run.work_dir + bbsid + ext;
  doorio::door_set_color(11);
  if (direction == Direction::kSend) {
    int32_t size = file_size(packet);
    doorio::door_print(
        ("Packet Name: " + bbsid + ext + "\r\nPacket Size: " + std::to_string(size) + " bytes\r\n").c_str());
    // A copy stays in HomeDir after the call; whether it could be made
    // does not matter to the transfer, but the sysop hears of a failure. It
    // holds the caller's private mail: for the door's user alone.
    // The work packet is restricted first: it holds the same mail, and the
    // HomeDir copy can then be a link of it (a link shares its mode).
    const std::string home_copy = call.run.home_dir + bbsid + ext;
    host::restrict_to_owner(packet);
    const host::Status copied =
        services::store_file(packet, home_copy, true, call.run.multi_node, host::Access::kOwnerOnly);
    // A missing packet is the transfer's own failure to tell.
    if (!copied.ok() && !services::source_missing(copied, packet))
      report_copy_failure(records::kTextPacketCopyFailed, copied);
    if (!s.local_mode && !estimate_fits(s, size)) return TransferResult::kNotEnoughTime;
  } else if (s.minutes_allowed < 5) {
    services::print_with_number(services::text(records::kTextTooLittleTime), s.minutes_allowed);
    doorio::door_newline();
    return TransferResult::kNotEnoughTime;
  }
  if (s.local_mode) {
    return direction == Direction::kSend ? local_send(call, packet, ext) : local_receive(call, packet, ext);
  }
  return run_protocol(call, direction, packet, ext);
}

}  // namespace transfer
