/*
 * Carries out the conference and settings commands that a caller sends within a reply packet. They
 * arrive as a configuration text, split into lines and parsed into verbs, as a message subject, or
 * as direct requests for one conference. All of them change the caller's settings or the
 * conference table held by the ReplyCall and report the outcome through its view. Moving a
 * last-read pointer loads the conference's message range first and writes the new pointer back.
 */
#include "reply/control_messages.h"

#include <cstring>
#include <string>
#include <vector>

#include "qwk/qwk_header.h"
#include "records/config.h"
#include "records/user_settings.h"
#include "reply/post_replies.h"
#include "reply/reply_message.h"
#include "spitfire/message_base.h"

namespace reply {
namespace {

// Compares only as many bytes as the prefix has, so the field needs no terminator but must be at
// least that long. Case matters.
bool starts_with(const uint8_t* field, const char* prefix) {
  return std::memcmp(field, prefix, std::strlen(prefix)) == 0;
}

// A conference of the table that the caller may read.
bool readable(const ReplyCall& call, int n) {
  if (n < 1 || n > call.table.conference_count) return false;
  return call.table.entries[n - 1].name[0] != '\0';
}

// A conference's message range is loaded only once something has looked at
// it; a reply packet may come before any scan, so load it before moving the
// pointer within it.
void report_lines(const ReplyCall& call, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) call.view.report(line);
}

// Lines from a failed load go to the view, and the entry is returned either way.
spitfire::ConferenceEntry* load_range(const ReplyCall& call, int n) {
  report_lines(call, spitfire::slot_failure_lines(spitfire::read_last_read(call.table, n - 1)));
  return &call.table.entries[n - 1];
}

void add_conference(const ReplyCall& call, int n) {
  // Setting the low bit turns scanning on without losing a mode already chosen: 0 becomes 1, 2
  // becomes 3, and 1 and 3 stay.
  records::set_scan_mode(call.user, n, records::get_scan_mode(call.user, n) | 1);
}

void drop_conference(const ReplyCall& call, int n) { records::set_scan_mode(call.user, n, 0); }

}  // namespace

void run_config_line(const ReplyCall& call, std::string_view line) {
  const ConfigCommand cmd = parse_config_line(line);
  const int count = call.table.conference_count;
  const int n = cmd.number;
  // Dropping needs only a valid number, so a conference the caller can no longer read can still be
  // dropped. Adding also needs readable().
  const bool in_table = n >= 1 && n <= count;
  records::UserSettings& u = call.user;
  switch (cmd.verb) {
    case ConfigVerb::kNone:
      break;
    case ConfigVerb::kDrop:
      if (!in_table) {
        call.view.conference_answer(ConferenceAnswer::kInvalid, n);
      } else if (records::forced_conference(call.config, n)) {
        call.view.conference_answer(ConferenceAnswer::kForced, n);
      } else {
        drop_conference(call, n);
        call.view.conference_answer(ConferenceAnswer::kDropped, n);
      }
      break;
    case ConfigVerb::kAdd:
      if (!in_table) {
        call.view.conference_answer(ConferenceAnswer::kInvalid, n);
      } else if (!readable(call, n)) {
        call.view.conference_answer(ConferenceAnswer::kDeniedAdd, n);
      } else {
        add_conference(call, n);
        call.view.conference_answer(ConferenceAnswer::kAdded, n);
      }
      break;
    case ConfigVerb::kReset: {
      if (!readable(call, n) || !cmd.has_value) break;
      spitfire::ConferenceEntry* e = load_range(call, n);
      int64_t v = cmd.value;
      // Zero or a negative value counts back from the newest message: with high_number 500, -50
      // gives 450 and 0 gives 500. A result outside the range leaves the pointer as it was, with
      // no answer.
      if (v <= 0) v += e->high_number;
      if (v < e->low_number || v > e->high_number) break;
      e->last_read = static_cast<int32_t>(v);
      report_lines(call, spitfire::slot_failure_lines(spitfire::write_last_read(call.table, n, e->last_read)));
      call.view.pointer_set(n, e->last_read);
      break;
    }
    case ConfigVerb::kMaxNumber:
      if (n < 0) break;
      u.max_per_packet = static_cast<uint16_t>(n);
      call.view.max_number_set(n);
      break;
    case ConfigVerb::kFiles:
      // ON means file area 1 only.
      if (cmd.toggle >= 0) u.files_scan = static_cast<uint8_t>(cmd.toggle);
      call.view.files_scan_set(u.files_scan != 0);
      break;
    case ConfigVerb::kBlts:
      if (cmd.toggle >= 0) u.bulletin_scan = static_cast<uint8_t>(cmd.toggle);
      call.view.bulletin_scan_set(u.bulletin_scan != 0);
      break;
  }
}

void request_add(const ReplyCall& call, int c, int scan_mode) {
  if (!readable(call, c)) return;
  records::UserSettings& u = call.user;
  // A nonzero scan_mode replaces the old mode; 0 keeps it and sets the low bit, as add_conference
  // does.
  records::set_scan_mode(u, c, scan_mode != 0 ? scan_mode : records::get_scan_mode(u, c) | 1);
  call.view.conference_answer(ConferenceAnswer::kAdded, c);
}

void request_drop(const ReplyCall& call, int c) {
  // Tested first, so a forced conference keeps its scan mode.
  if (records::forced_conference(call.config, c)) {
    call.view.conference_answer(ConferenceAnswer::kForced, c);
  } else if (c >= 1) {
    drop_conference(call, c);
    call.view.conference_answer(ConferenceAnswer::kDropped, c);
  }
}

void request_reset(const ReplyCall& call, int c, std::optional<int32_t> back) {
  if (!readable(call, c)) return;
  spitfire::ConferenceEntry* e = load_range(call, c);
  // Without a count the pointer goes to low_number. With one it goes that far back from the
  // newest: for a range of 101 to 150, 10 gives 140, while 80 would give 70 and is raised to 101.
  int64_t v = e->low_number;
  if (back) {
    v = static_cast<int64_t>(e->high_number) - *back;
    // More messages back than the base holds: all of them.
    if (*back > 0 && v < e->low_number) v = e->low_number;
  }
  e->last_read = static_cast<int32_t>(v);
  report_lines(call, spitfire::slot_failure_lines(spitfire::write_last_read(call.table, c, e->last_read)));
  call.view.pointer_set(c, e->last_read);
}

void run_control_subject(const ReplyCall& call, const uint8_t* subject, int c) {
  if (starts_with(subject, "ADD")) {
    request_add(call, c, 0);
  } else if (starts_with(subject, "DROP")) {
    request_drop(call, c);
  } else if (starts_with(subject, "RESET")) {
    // This 0 is a count, not an empty optional, so the pointer moves to high_number and not to
    // low_number.
    request_reset(call, c, 0);
  }
}

// Changes the caller's buffer: the letters a to z are made upper case in place before the text is
// split into lines.
void run_config_text(const ReplyCall& call, uint8_t* text, int length) {
  length = trim_trailing_blanks(text, length);
  for (int i = 0; i < length; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<uint8_t>(text[i] - 'a' + 'A');
  int start = 0;
  while (start < length) {
    int end = start;
    while (end < length && text[end] != kReplyLineEnd) ++end;
    // The view leaves out the line-end byte and points into text, so the buffer must stay valid
    // during the call.
    run_config_line(call, std::string_view(reinterpret_cast<const char*>(text + start), end - start));
    start = end + 1;
  }
}

}  // namespace reply
