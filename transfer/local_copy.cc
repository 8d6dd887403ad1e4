// Local copies: the "Put ... where" and "Where is" dialogs, LOCALDIR in
// event mode, and the numbered names .QW0-.QW9 that never overwrite.
#include "transfer/local_copy.h"

#include <cctype>
#include <cerrno>
#include <optional>
#include <string>

#include "doorio/doorio.h"
#include "host/ascii_case.h"
#include "host/fs.h"
#include "host/path.h"
#include "records/config.h"
#include "records/run_state.h"
#include "services/report.h"
#include "services/run_program.h"
#include "services/text_table.h"
#include "transfer/transfer.h"

namespace transfer {
namespace {

constexpr uint16_t kDelKey = 0x5300;
// Text entries of a failed local send and receive.
constexpr int kSendFailed = records::kTextPacketCopyFailed;
constexpr int kReceiveFailed = records::kTextReplyCopyFailed;

bool ends_in_separator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

bool is_pointer_file(const std::string& extension) { return host::equal_ignoring_case(extension, ".PNT"); }

std::string local_dir(const TransferCall& call) {
  return with_separator(records::setting(call.config, records::kLocalDir));
}

// Asks for the directory until the answer is usable. False when the caller
// pressed Del or the run is ending.
bool ask_directory(const TransferCall& call, const std::string& question, std::string* dir) {
  const doorio::DoorSession& s = call.session;
  for (;;) {
    doorio::door_set_color(11);
    doorio::door_print(question.c_str());
    doorio::door_get_line();
    doorio::door_newline();
    // Del, or the run ending while the question was open (time limit, a
    // sysop key): no copy.
    if (s.ext_key == kDelKey || s.ending) return false;
    std::string answer;
    if (doorio::door_next_token()) answer = doorio::token();
    if (answer.empty()) {
      *dir = local_dir(call);
      return true;
    }
    if (check_local_dir(&answer)) {
      *dir = answer;
      return true;
    }
  }
}

// The copy the caller asked for, overwriting: text entry failed when it
// fails, else BBSID.<entry done> on the screen and in the log. A packet
// going out may be stored as a link; one coming in is the door's to unpack
// and always a copy.
TransferResult copy_and_report(const TransferCall& call, const std::string& from, const std::string& to,
                               const std::string& bbsid, int failed, int done) {
  const bool outgoing = failed == kSendFailed;
  const bool shared = call.run.multi_node;
  const host::Status copied =
      outgoing ? services::store_file(from, to, true, shared) : services::copy_file(from, to, true, shared);
  if (!copied.ok()) {
    report_copy_failure(failed, copied);
    return TransferResult::kFailed;
  }
  doorio::door_set_color(15);
  doorio::door_print_list(bbsid.c_str(), ".", services::text(done), "\r\n", nullptr);
  services::write_log(services::text(done));
  return TransferResult::kTransferred;
}

}  // namespace

std::string with_separator(const std::string& dir) {
  if (ends_in_separator(dir)) return dir;
  bool native = dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos;
  return dir + (native ? "/" : "\\");
}

bool copy_numbered(const std::string& source, const std::string& target, bool shared, std::string* stored,
                   host::Status* failure) {
  std::string name = target;
  for (int attempt = 0; attempt <= 10; ++attempt) {
    if (attempt > 0) {
      if (name.empty()) return false;
      name.back() = static_cast<char>('0' + attempt - 1);
    }
    *failure = services::store_file(source, name, false, shared);
    if (failure->ok()) {
      *stored = name;
      return true;
    }
    // A failed copy leaves no file, so it takes no name from a later event.
    if (failure->error() != EEXIST) return false;
  }
  // Every name is taken: the packet was not stored.
  return false;
}

void report_copy_failure(int entry, const host::Status& failure) {
  services::report_text(entry);
  const std::string& failed_path = failure.path();
  size_t cut = failed_path.find_last_of("/\\");
  std::string dir = cut == std::string::npos ? std::string() : failed_path.substr(0, cut + 1);
  std::string line = "  " + (dir.empty() ? failed_path : dir);
  // The host directory too, when the name was a DOS one.
  std::optional<std::string> host_dir = host::resolve_path(dir.empty() ? failed_path : dir);
  if (host_dir && *host_dir != line.substr(2)) line += " (" + *host_dir + ")";
  line += ": " + host::error_text(failure.error());
  services::report_error(line.c_str());
}

int check_local_dir(std::string* dir) {
  std::string& a = *dir;
  if (a.empty()) return 0;
  // A bare drive stands for its current directory, as it is.
  if (a.size() == 2 && a[1] == ':' && std::isalpha(static_cast<unsigned char>(a[0]))) return 1;
  if (host::is_directory(a)) {
    a = with_separator(a);
    return 1;
  }
  if (ends_in_separator(a)) {
    size_t start = (a.size() >= 2 && a[1] == ':') ? 2 : 0;
    std::string directory = a.substr(start);
    // The root of a drive, or a directory that exists without its last separator.
    if (directory.size() == 1) return 1;
    if (host::is_directory(a.substr(0, a.size() - 1))) return 1;
  }
  return 0;
}

TransferResult local_send(const TransferCall& call, const std::string& packet, const std::string& extension) {
  const std::string bbsid = records::setting(call.config, records::kBbsId);
  const std::string file_name = bbsid + extension;
  const std::string default_dir = records::setting(call.config, records::kLocalDir);
  const bool shared = call.run.multi_node;
  std::string stored;
  host::Status failure;
  if (call.run.event_mode) {
    // Nobody watches an event: a packet that found no place is in the log.
    const std::string dest = local_dir(call) + file_name;
    if (copy_numbered(packet, dest, shared, &stored, &failure)) return TransferResult::kTransferred;
    report_copy_failure(kSendFailed, failure);
    return TransferResult::kFailed;
  }
  std::string dir;
  if (!ask_directory(call, "\r\nPut " + file_name + " where [Enter=" + default_dir + ",Del=Abort]? ", &dir)) {
    return TransferResult::kCancelled;
  }
  const std::string dest = dir + file_name;
  if (host::file_exists(dest)) {
    doorio::door_print_list(dest.c_str(), " exists. ", nullptr);
    doorio::door_ask_yes_no("Overwrite? [Y/N/I] ", 1);
    if (call.session.ending) return TransferResult::kCancelled;
    char word = doorio::door_next_token() ? doorio::token()[0] : '\0';
    if (word == 'I') {
      if (!copy_numbered(packet, dest, shared, &stored, &failure)) {
        report_copy_failure(kSendFailed, failure);
        return TransferResult::kFailed;
      }
      doorio::door_print_list("Successful copy: ", stored.c_str(), nullptr);
      return TransferResult::kTransferred;
    }
    if (word != '\0' && word != 'Y') return TransferResult::kCancelled;
  }
  return copy_and_report(call, packet, dest, bbsid, kSendFailed, records::kTextPacketStoredLocally);
}

TransferResult local_receive(const TransferCall& call, const std::string& packet, const std::string& extension) {
  const std::string bbsid = records::setting(call.config, records::kBbsId);
  const std::string file_name = bbsid + extension;
  if (call.run.event_mode) {
    const std::string source = local_dir(call) + file_name;
    const host::Status copied = services::copy_file(source, packet, false, call.run.multi_node);
    if (copied.ok()) return TransferResult::kTransferred;
    // No reply packet waiting is the usual case, not a failure.
    if (!services::source_missing(copied, source)) report_copy_failure(kReceiveFailed, copied);
    return TransferResult::kFailed;
  }
  std::string dir;
  const std::string default_dir = records::setting(call.config, records::kLocalDir);
  if (!ask_directory(call, "\nWhere is " + file_name + " [Enter=" + default_dir + ",Del=Abort]? ", &dir)) {
    return TransferResult::kCancelled;
  }
  const std::string source = dir + file_name;
  if (!host::file_exists(source)) {
    services::report_text(is_pointer_file(extension) ? records::kTextPointerFileNotFound
                                                     : records::kTextReplyPacketNotFound);
    return TransferResult::kFailed;
  }
  return copy_and_report(call, source, packet, bbsid, kReceiveFailed, records::kTextReplyTakenLocally);
}

}  // namespace transfer
