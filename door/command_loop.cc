/*
 * Runs the caller's main menu: each pass of command_loop draws the menu when it is due, prints the
 * time line and prompt, reads a line and hands the first character of its first word to
 * run_command. The commands share LoopState, the run's records and the session, and the loop ends
 * once quit_requested or the session's ending is set. Words left on the line stay for next_answer,
 * so "D Y" starts a download and answers its question.
 */
#include "door/command_loop.h"

#include <cstring>
#include <string>

#include "dialogs/conference_menu.h"
#include "dialogs/user_config_menu.h"
#include "door/fatal_exit.h"
#include "door/startup.h"
#include "doorio/doorio.h"
#include "host/status.h"
#include "records/config.h"
#include "records/run_state.h"
#include "services/report.h"
#include "services/run_dirs.h"

namespace door {
namespace {

using doorio::door_print;
using doorio::door_printf;
using doorio::door_set_color;

void show_menu(doorio::DoorSession& s, const records::RunState& run) {
  std::string path = services::home_file(run, "PELMENU.BBS");
  if (s.color) {
    std::string clr = services::home_file(run, "PELMENU.CLR");
    // PELMENU.CLR is optional: without it a colour caller gets the plain PELMENU.BBS, with colour
    // 15 set first.
    if (services::file_exists(clr)) {
      path = clr;
    } else {
      door_set_color(15);
    }
  }
  uint8_t page_length = s.page_length;
  s.page_length = 0;  // the menu is one screen: no More prompts
  doorio::door_show_file(path.c_str());
  s.page_length = page_length;
}

void show_prompt(const doorio::DoorSession& s) {
  door_set_color(3);
  door_print("\r\n(");
  door_set_color(11);
  door_printf("%d ", doorio::door_time_used() + s.used_adjust);
  door_set_color(3);
  door_print("used, ");
  door_set_color(11);
  door_printf("%d ", doorio::door_time_left() + s.time_adjust);
  door_set_color(3);
  door_print("min. left) ");
  door_set_color(15);
  door_print(records::kProductTag);
  door_print("Command? ");
  door_set_color(7);
}

void show_help(const records::RunState& run) {
  doorio::door_show_file(services::home_file(run, "PELHELP.MAI").c_str());
  doorio::door_press_enter();
  doorio::door_newline();
}

void toggle_expert_mode(records::RunState& run) {
  run.expert_mode = !run.expert_mode;
  door_print("Expert Mode ");
  door_print(run.expert_mode ? "ON" : "OFF");
  doorio::door_newline();
}

void run_command(const Call& call, LoopState& loop, char command) {
  auto& run = call.run;
  switch (command) {
    case '?':
    case 'H':
      show_help(run);
      break;
    case 'D':
      download_packet(call, loop);
      break;
    case 'U':
      upload_reply_packet(call, loop);
      break;
    case 'P':
      receive_pointer_file(call);
      break;
    case 'G':
      // With NOBYE set, G leaves just as Q does. Otherwise say_goodbye ends the loop through the
      // session's ending, and a countdown stopped by a key other than Esc returns here for the
      // next prompt.
      if (goodbye_disabled(call.config)) {
        run.quit_requested = true;
      } else {
        say_goodbye(call.session, call.config, run);
      }
      break;
    case 'Q':
      run.quit_requested = true;
      break;
    case 'X':
      toggle_expert_mode(run);
      break;
    case 'C':
      dialogs::user_config_menu(call.session, call.config, call.run, call.settings, call.protocol);
      break;
    case 'S':
      if (const host::Status menu =
              dialogs::conference_menu(call.session, call.config, call.run, call.settings, call.conferences);
          !menu.ok()) {
        fatal_error(menu, 0);  // SFUSERS.DAT not opened, reported
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Looks at the first character alone: "YES" counts as set, an empty value does not.
bool goodbye_disabled(const records::DoorConfig& config) { return records::setting(config, records::kNoBye)[0] == 'Y'; }

char next_answer(const std::function<void()>& show_question) {
  if (!doorio::door_next_token()) {
    show_question();
    doorio::door_get_line();
    doorio::door_newline();
    // An empty line gives 0, which fits no choice, so callers ask again until the answer fits or
    // the session is ending.
    if (!doorio::door_next_token()) return 0;
  }
  return doorio::token()[0];
}

void command_loop(const Call& call, bool first_menu) {
  auto& run = call.run;
  LoopState loop;
  if (!first_menu) loop.last_command = 1;  // no menu before an expert's first prompt
  auto& s = call.session;
  while (!run.quit_requested && !s.ending) {
    // An expert sees the menu only while last_command is 0: after an empty answer, or on the first
    // pass when first_menu is true. An unknown letter is not 0 and brings back just the prompt.
    if (!run.expert_mode || loop.last_command == 0) show_menu(s, run);
    show_prompt(s);
    doorio::door_get_line();
    doorio::door_newline();
    char command = doorio::door_next_token() ? doorio::token()[0] : '\0';
    loop.last_command = command;
    // A line cut short by a lost carrier or a time limit is no command.
    if (s.ending) break;
    run_command(call, loop, command);
    doorio::token()[0] = 0;
  }
}

}  // namespace door
