#include "reply/rep_intake.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/file.h"
#include "records/config.h"
#include "records/user_settings.h"
#include "reply/crc32.h"
#include "services/run_program.h"
#include "services/text_table.h"

namespace reply {
namespace {

int caller_format(const records::UserSettings& user) {
  char f = user.pack_format;
  return (f >= '1' && f <= '3') ? f - '0' : 1;
}

// Runs a configured command line with extra arguments kept whole (a path
// holding a blank stays one argument). A program that did not run or ended
// with a nonzero code is shown and logged under what, followed by outcome:
// the archiver may have refused the packet (unsafe member names, links,
// oversized members) or met a full disk, and the caller should know why
// nothing gets posted. Its own words go to the sysop's screen.
// Returns that line, empty when all went well.
std::string run_configured(const ReplyCall& call, const std::string& command, const std::vector<std::string>& extra,
                           const std::string& what, const char* outcome) {
  std::vector<std::string> argv = services::split_command(command);
  if (argv.empty()) return "";
  argv.insert(argv.end(), extra.begin(), extra.end());
  const services::ProgramCall program{
      .user_name = call.user_name, .work_dir = call.work_dir, .drop_path = call.drop_path};
  int code = services::run_program(call.config, program, argv);
  if (code == 0) return "";
  return "* " + what + ": " + argv[0] +
         (code < 0 ? std::string(" could not be run") : " failed or refused it (code " + std::to_string(code) + ")") +
         outcome;
}

}  // namespace

bool rep_packet_crc(const char* path, uint32_t* crc) {
  host::File f;
  if (!f.open(path, host::OpenMode::kRead)) return false;
  uint8_t buffer[128] = {};
  int got = 0;
  while (got < 128) {
    int64_t n = f.read(buffer + got, 128 - got);
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  *crc = crc32_block(buffer, sizeof buffer);
  return true;
}

RepIntake unpack_rep(const ReplyCall& call) {
  RepIntake out;
  const std::string bbsid = call.setting(records::kBbsId);
  const std::string packet = call.work_file(bbsid + ".REP");
  out.message_path = call.work_file(bbsid + ".MSG");
  const auto refuse = [&out, &call](const std::string& line) {
    call.view.report(line);
    out.checked = false;
    out.failure = line;
    return out;
  };

  if (call.setting(records::kDupCheck)[0] != 'N') {
    uint32_t c = 0;
    if (!rep_packet_crc(packet.c_str(), &c)) return refuse(services::text(records::kTextReplyPacketNotFound));
    // The packet whose posting stopped part-way may come again: its
    // remaining replies are posted, the ones already in are skipped.
    if (c == call.user.last_rep_crc && !call.user.rep_in_progress) return refuse("* Rejecting Duplicate REP packet.");
    out.checked = true;
    out.crc = c;
  }

  const int format = caller_format(call.user);
  std::string command = records::packer_unpack_command(call.config, format);
  std::string shown = command + " " + packet + " " + call.work_dir;
  call.view.unpacking(records::packer_name(call.config, format), bbsid, shown);

  // An unpacker that failed may have left a message file cut anywhere (a
  // full disk): posting from it would lose the rest for good, since the
  // packet would count as taken. Nothing is posted and it can come again.
  std::string unpack_error =
      run_configured(call, command, {packet, call.work_dir}, "Unpacking " + bbsid + ".REP", ", nothing posted");
  const char* after = call.setting(records::kAfter);
  std::string after_error =
      after[0] && unpack_error.empty() ? run_configured(call, after, {}, "After unpacking " + bbsid + ".REP", "") : "";

  call.view.unpacked();
  // Reported once the screen is back, so the sysop sees it too.
  if (!unpack_error.empty()) return refuse(unpack_error);
  if (!after_error.empty()) call.view.report(after_error);
  out.accepted = true;
  return out;
}

}  // namespace reply
