#include "door/startup.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "door/auto_pilot.h"
#include "door/call_state.h"
#include "door/command_line.h"
#include "door/command_loop.h"
#include "door/fatal_exit.h"
#include "door/node_lock.h"
#include "door/user_file.h"
#include "door/work_dir.h"
#include "doorio/doorio.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "services/config_file.h"
#include "services/report.h"
#include "services/run_dirs.h"
#include "services/text_table.h"
#include "services/user_record.h"
#include "spitfire/conference_table.h"
#include "transfer/transfer.h"

namespace door {
namespace {

using doorio::door_backspace;
using doorio::door_newline;
using doorio::door_print;
using doorio::door_set_color;

constexpr char kDescription[] = ".QWK-Compatible Mail Door for SPITFIRE 3.x\n";
constexpr char kInitializing[] = "Initializing, Please Wait...";
constexpr char kNewsPrompt[] = "  Press any key to display News";
constexpr char kNodeBusy[] = "This node is busy with another call. Please call again later.\r\n";
// The exit code of a run refused because its node is busy.
constexpr int kNodeBusyExit = 1;
// A client that speaks telnet answers at once; one that never answers
// costs no more than this.
constexpr int kTerminalTypeWaitMs = 1000;

// Gives door_backspace the width of a prompt to wipe out, which works because the prompts are
// plain text with one column to a character.
int text_length(const char* s) { return static_cast<int>(std::strlen(s)); }

void show_usage() {
  std::string usage = "\n";
  usage += records::kVersionText;
  usage += "\n";
  usage += kDescription;
  usage += "\nRefer to documentation for correct syntax.\n";
  host::console_print(usage);
}

void show_banner(const doorio::DoorSession& s) {
  if (s.color) {
    const std::string top(11, '\xDC');
    const std::string bottom(11, '\xDF');
    door_set_color(15);
    door_print(("  " + top).c_str());
    door_newline();
    door_print("  ");
    doorio::door_print_ansi((std::string("\033[0;34;47m  ") + records::kProductTag + " \033[0m  ").c_str());
    door_set_color(11);
    door_newline();
    door_set_color(8);
    door_print(("  " + bottom).c_str());
    door_newline();
  }
  door_newline();
  door_set_color(11);
  door_print("  ");
  door_print(records::kVersionText);
  door_print("\r\n  ");
  door_print(kDescription);
  door_print("\r\n");
}

void log_opened(const doorio::DoorSession& s, const records::DoorConfig& config) {
  doorio::door_update_clock();
  if (records::setting(config, records::kLog)[0])
    services::write_log((std::string(s.user_name) + " on " + s.today).c_str());
  services::write_log(
      (std::string("----- Opened DOOR ") + records::kProductTag + "at " + s.now_time + " -----").c_str());
  // Which device or descriptor DOOR.SYS's port reached, when it is not the
  // door's own standard input and output.
  const std::string line = doorio::door_line_name();
  if (!line.empty() && line != "stdio")
    services::write_log(("COM" + std::string(s.port_text) + " line: " + line).c_str());
}

void show_news(const Call& call) {
  const records::RunState& run = call.run;
  const std::string news = services::home_file(run, "PELNEWS");
  if (call.user.network_user || run.quit_requested || !services::file_exists(news)) return;
  if (!run.new_user_screen_shown) {
    door_print(kNewsPrompt);
    // About twenty seconds for a key; the key itself is only a go-ahead.
    for (int i = 0; i < 100 && !call.session.ending; ++i) {
      if (doorio::door_inkey()) break;
      host::sleep_ms(200);
    }
    door_backspace(text_length(kNewsPrompt));
    door_set_color(3);
  }
  doorio::door_show_file(news.c_str());
  doorio::door_press_enter();
}

// What the caller sees of BBS files that refuse the run: the file that is
// missing, or the two names that differ.
void show_refusal(const spitfire::LoadOutcome& o) {
  if (!o.missing_file.empty()) {
    door_print(o.missing_file.c_str());
    door_print("\r\n");
  }
  if (o.name_mismatch) {
    door_print("\r\n");
    door_print(("DOOR.SYS name = " + o.drop_name + "\r\n").c_str());
    door_print(("SFUSERS name = " + o.sfusers_name + "\r\n").c_str());
    services::report_text(records::kTextCallerNotRecordUser);
  }
}

// What loading the BBS's files takes from the drop file and the run.
spitfire::LoadInput load_input(const doorio::DoorSession& s, const records::DoorConfig& config,
                               const records::RunState& run) {
  spitfire::LoadInput in;
  in.dirs = {s.gen_dir, s.main_dir};
  in.home_dir = run.home_dir;
  if (run.multi_node) in.shared_copy_dir = run.work_dir;
  const char* priority = records::setting(config, records::kPriority);
  in.priority = priority[0] == 'Y' || priority[0] == 'y';
  in.record_number = s.record_number;
  in.user_name.assign(s.user_name, strnlen(s.user_name, sizeof s.user_name));
  in.security_text = s.security_text;
  return in;
}

// What loading the BBS's files tells the caller and the log before the run
// goes on, is refused or ends.
void report_load(const spitfire::LoadOutcome& o) {
  if (o.short_names_unreadable) services::report_text(records::kTextConferenceListOrControl);
  if (o.status.has_entry()) services::report_text(o.status.entry());
}

void log_exit_reason(const doorio::DoorSession& s) {
  static const int kReasonText[] = {-1, records::kTextCarrierLost, records::kTextKeyboardTimeout,
                                    records::kTextSysopEndedCall, records::kTextTimeRanOut};
  int reason = s.exit_reason;
  if (reason < 1 || reason > 4) return;
  services::write_log(services::text(kReasonText[reason]));
}

// A second door on a node's drop file would share the live run's work
// directory and caller record: its caller is told, one line is logged (the
// live run's log has no second frame in it) and nothing else is touched.
void refuse_busy_node(const CommandLine& command_line, const doorio::DoorSession& s, CallState& state) {
  // The configuration names the log; a missing one is reported as ever.
  (void)services::read_config(command_line.config_path, s, state.config);
  use_configured_log(state.config);
  door_set_color(12);
  door_print(kNodeBusy);
  services::write_log(
      (std::string("Node busy: ") + s.user_name + " refused, " + command_line.drop_path + " is in use by another run")
          .c_str());
}

// framed: the closing log lines of a run (those of a refused busy node
// would stand inside the live run's).
int shut_down(const doorio::DoorSession& s, records::RunState& run, bool framed = true) {
  door_set_color(11);
  door_newline();
  door_print("  ");
  door_print(records::kVersionText);
  door_print("\r\n");
  doorio::door_close();
  run.door_closed = true;
  if (!framed) return 0;
  if (s.ending && !run.farewell_shown) log_exit_reason(s);
  services::write_closed_line(s);
  return 0;
}

// Everything between the loaded text table and shut-down.
void run_session(const CommandLine& command_line, const doorio::DoorRecords& door, CallState& state) {
  records::RunState& run = state.run;
  doorio::DoorSession& s = door.session;
  const records::DoorConfig& config = state.config;

  const host::Status config_read = services::read_config(command_line.config_path, s, state.config);
  use_configured_log(config);
  if (!config_read.ok()) fatal_error(config_read, 0);
  log_opened(s, config);

  const host::Status work_dir = set_up_work_dir(config, run, state.work_dir_lock);
  if (!work_dir.ok()) {
    services::report_text(records::kTextWorkDirUnusable);
    fatal_error(work_dir.with_entry(records::kTextWorkDirUnusable), 0);
  }

  const spitfire::LoadOutcome loaded = spitfire::load_spitfire_files(state.conferences, load_input(s, config, run));
  report_load(loaded);
  if (loaded.result == spitfire::LoadResult::kFailed) fatal_error(loaded.status, 0);
  if (loaded.result == spitfire::LoadResult::kRefused) {
    show_refusal(loaded);
    services::report_text(records::kTextBbsFilesNotLoaded);
    run.quit_requested = true;
  }
  door_backspace(text_length(kInitializing));

  // A new caller's screen may already need the terminal's character set.
  doorio::door_wait_terminal_type(kTerminalTypeWaitMs);
  load_user(s, config, run, state.settings, state.user, state.conferences);
  services::apply_caller_charset(state.settings);
  // The caller's protocol, held for the whole call.
  transfer::ProtocolState protocol;
  transfer::load_protocol_name(run, state.settings, protocol);
  transfer::load_protocol_commands(run, state.settings, protocol);
  run.expert_mode = (state.settings.option_d & 2) != 0;

  const Call call{s, config, run, state.settings, state.user, state.conferences, protocol, door.screen};
  if (run.event_mode) {
    doorio::door_print_local((std::string("\xFE ") + records::kProductTag + "Auto-Pilot activated..\n").c_str());
    auto_pilot(call);
    run.quit_requested = true;
    run.farewell_shown = true;
  }

  show_news(call);
  const bool network_access = load_network_access(call);

  if (!run.quit_requested && !s.ending) command_loop(call, !network_access);

  auto& u = state.settings;
  if (run.expert_mode) {
    u.option_d |= 2;
  } else {
    u.option_d &= static_cast<uint8_t>(~2);
  }
  save_user(run, state.settings, state.user);
  services::clear_work_dir(run);
  if (!remove_temp_work_dir(config, run, state.work_dir_lock)) services::report_text(records::kTextTempDirNotRemoved);
}

}  // namespace

void use_configured_log(const records::DoorConfig& config) {
  services::set_log_file(config.loaded ? records::setting(config, records::kLog) : "");
}

void close_door_at_exit() {
  CallState* live = live_call();
  if (live == nullptr) return;
  records::RunState& run = live->run;
  if (run.door_opened && !run.door_closed) {
    run.door_closed = true;
    doorio::door_close();
  }
}

int run_door(int count, const char* const* args) {
  // What the run owns, its locks among them: they are let go when the run
  // returns, or by the kernel when the process ends another way.
  CallState state;
  const LiveCall live(state);
  records::RunState& run = state.run;
  CommandLine command_line;
  if (!parse_command_line(count, args, &command_line)) {
    show_usage();
    return 1;
  }
  run.drop_path = command_line.drop_path;
  run.multi_node = command_line.multi_node;
  run.event_mode = command_line.event_mode;

  const doorio::OpenResult code = doorio::door_open(run.drop_path.c_str());
  if (code != doorio::OpenResult::kOpened) {
    host::console_print("* Error opening Pelorin DOOR [Code " + std::to_string(static_cast<int>(code)) + "]");
    const std::string& why = doorio::door_open_error();
    if (!why.empty()) host::console_print("\n" + why + "\n");
    return 1;
  }
  run.door_opened = true;
  std::atexit(close_door_at_exit);
  // The line driver keeps the session and the screen for the whole run;
  // from here on they are handed down.
  const doorio::DoorRecords door = doorio::door_records();
  doorio::DoorSession& s = door.session;
  // Before anything of the node's is looked at: of two doors started at
  // once, one runs.
  const bool node_free = take_node_lock(run.drop_path, s.drop_kind, state.node_lock);

  doorio::door_set_key_timeout(1, 5);
  doorio::door_set_normal_exit_message("  Returning to SPITFIRE . . .\n");
  s.exit_color = 7;
  doorio::door_clear_screen();
  if (!services::set_home_dir(run)) door_print("* Error initializing home directory.\r\n");
  show_banner(s);
  services::set_caller_log_path(std::string(s.gen_dir) + "CALLERS.TMP");
  const host::Status table_loaded = services::load_text_table();
  if (!table_loaded.ok()) fatal_error(table_loaded, 0);

  if (!node_free) {
    refuse_busy_node(command_line, s, state);
    shut_down(s, run, false);
    return kNodeBusyExit;
  }

  door_set_color(9);
  door_print(kInitializing);
  if (s.drop_kind != doorio::DropKind::kDoorSys) {
    services::report_text(records::kTextNotDoorSys);
  } else if (!s.ending) {
    run_session(command_line, door, state);
  }
  return shut_down(s, run);
}

}  // namespace door
