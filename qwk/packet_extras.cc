#include "qwk/packet_extras.h"

#include <vector>

#include "services/report.h"
#include "services/text_table.h"
#include "spitfire/bulletins.h"
#include "spitfire/new_files.h"

namespace qwk {
namespace {

// Where the scans read the BBS's files and leave the packet's.
spitfire::FileScanDirs scan_dirs(const PacketCall& call) { return {call.gen_dir, call.work_dir, call.multi_node}; }

// Dates the lists and bulletins could not give, on the local console.
void show_stamp_failures(const std::vector<spitfire::StampFailure>& failures) {
  for (spitfire::StampFailure f : failures) services::local_console(spitfire::stamp_failure_text(f));
}

void add_new_files(const PacketCall& call) {
  if (call.user.files_scan == 0) return;
  call.view.new_files_started();
  const spitfire::NewFilesOutcome listed =
      spitfire::write_new_files_list(call.user, call.table, scan_dirs(call), [&call] { return call.view.stopping(); });
  show_stamp_failures(listed.stamp_failures);
  if (!listed.status.ok()) {
    // The progress text stays, the report follows it.
    call.view.report(services::text(listed.status.entry()));
    return;
  }
  call.view.new_files_done();
}

void add_bulletins(const PacketCall& call) {
  if (call.user.bulletin_scan == 0) return;
  call.view.bulletins_started();
  show_stamp_failures(spitfire::copy_new_bulletins(call.user, call.table, call.color, scan_dirs(call)));
  call.view.bulletins_done();
}

}  // namespace

void add_new_files_and_bulletins(const PacketCall& call) {
  add_new_files(call);
  add_bulletins(call);
}

}  // namespace qwk
