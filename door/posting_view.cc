/*
 * Shows the caller how a reply packet is unpacked and posted, one event to a method. unpacking()
 * keeps a copy of the caller window that unpacked() puts back, and the posting events then print a
 * heading, a row for each reply and a closing count. The answers to control commands appear as
 * indented lines among those rows. Colours set by one event stay in force for later ones that set
 * none.
 */
#include "door/posting_view.h"

#include "doorio/doorio.h"
#include "records/text_format.h"
#include "services/print_text.h"
#include "services/report.h"
#include "services/text_table.h"

namespace door {
namespace {

constexpr const char kIndent[] = "    -   ";

}  // namespace

void ScreenPostingView::unpacking(std::string_view packer_name, std::string_view bbsid, const std::string& command) {
  const std::string packer(packer_name);
  const std::string id(bbsid);
  doorio::door_newline();
  doorio::door_set_color(14);
  // The null pointer ends the list. Packer "ZIP" and id "MYBBS" give "unZIP'ing MYBBS.REP".
  doorio::door_print_list("un", packer.c_str(), "'ing ", id.c_str(), ".REP\r\n", nullptr);
  doorio::door_set_color(7);
  services::show_shell_banner(command);
  doorio::door_set_color(11);
  // The window is kept after the banner is printed, so the unpacking lines are part of what comes
  // back.
  window_.emplace(screen_);
}

void ScreenPostingView::unpacked() {
  // Calling this without an earlier unpacking() does nothing.
  if (window_) window_->restore();
  window_.reset();
}

void ScreenPostingView::report(const std::string& line) { services::report_error(line.c_str()); }

void ScreenPostingView::posting_started() {
  doorio::door_set_color(14);
  doorio::door_printf("Processing message replies...\r\n");
}

void ScreenPostingView::wrong_board(std::string_view ours, std::string_view received) {
  const std::string id(ours);
  const std::string theirs(received);
  doorio::door_set_color(7);
  doorio::door_printf("This BBS ID= %s%sReceived ID= %s\r\n", id.c_str(), "\r\n", theirs.c_str());
}

void ScreenPostingView::listing_head() {
  doorio::door_set_color(11);
  doorio::door_newline();
  doorio::door_printf(" Conf   Message To                    Subject\r\n");
  for (int i = 0; i < 63; ++i) doorio::door_print_ansi("\xC4");
  doorio::door_newline();
}

void ScreenPostingView::no_memory(long bytes) {
  // The text takes two numbers, asked and free; the free amount is always given as 0.
  services::print_with_numbers(services::text(records::kTextMemoryAskedAndFree), bytes, 0L);
}

void ScreenPostingView::replies_start() { doorio::door_set_color(7); }

void ScreenPostingView::reply_posted(const reply::ListedReply& reply) {
  doorio::door_set_color(7);
  // Number, marker and spaces take 8 columns for conferences of up to four digits: a space, four
  // for the number, a space, and "P/" or two blanks.
  doorio::door_printf(" %4d ", reply.conference);
  doorio::door_print(reply.is_private ? "P/" : "  ");
  doorio::door_put_bytes(reply.to);
  constexpr std::string_view kToColumn = "                              ";  // the subject starts 30 columns on
  // Pads the addressee to 30 columns: "Sysop" has 5 characters and gets 25 spaces. A name of 30 or
  // more is neither cut nor padded, so the subject follows it directly; the size test also keeps
  // substr within its range.
  if (reply.to.size() < kToColumn.size()) doorio::door_put_bytes(kToColumn.substr(reply.to.size()));
  doorio::door_put_bytes(reply.subject);
  doorio::door_newline();
}

void ScreenPostingView::reply_refused(int conference) {
  doorio::door_printf("    -   Denied attempt to post message in conference %d\r\n", conference);
}

void ScreenPostingView::posted_count(int posted) {
  doorio::door_set_color(15);
  doorio::door_newline();
  doorio::door_printf("        %d Replies Posted.\r\n", posted);
}

bool ScreenPostingView::stopping() { return session_.ending; }

void ScreenPostingView::conference_answer(reply::ConferenceAnswer answer, int conference) {
  // The indent is printed once here for every answer, so the cases below print just their own text
  // and line end.
  doorio::door_printf("%s", kIndent);
  switch (answer) {
    case reply::ConferenceAnswer::kInvalid:
      doorio::door_printf("Invalid Conference # %d\r\n", conference);
      break;
    case reply::ConferenceAnswer::kDropped:
      doorio::door_printf("Dropped Conference # %d\r\n", conference);
      break;
    case reply::ConferenceAnswer::kForced:
      doorio::door_printf("Denied attempt to drop FORCED Conference # %d\r\n", conference);
      break;
    case reply::ConferenceAnswer::kAdded:
      doorio::door_printf("Added Conference # %d\r\n", conference);
      break;
    case reply::ConferenceAnswer::kDeniedAdd:
      doorio::door_printf("Denied attempt to add Conference #%d\r\n", conference);
      break;
  }
}

void ScreenPostingView::pointer_set(int conference, int32_t value) {
  doorio::door_printf("%s", kIndent);
  doorio::door_printf("Conference #%d Pointer set to ", conference);
  // The cast makes the argument match %ld on platforms where int32_t is not a long.
  doorio::door_printf("%ld\r\n", static_cast<long>(value));
}

void ScreenPostingView::max_number_set(int number) {
  doorio::door_printf("%sMaximum Number of Msgs set to ", kIndent);
  // Zero stands for no limit, so it is shown as a word and not as a number.
  if (number == 0) {
    doorio::door_printf("Unlimited\r\n");
  } else {
    doorio::door_printf("%d\r\n", number);
  }
}

void ScreenPostingView::files_scan_set(bool on) {
  doorio::door_printf("%sNew Files scan set to ", kIndent);
  doorio::door_printf("%s\r\n", on ? "ON" : "OFF");
}

void ScreenPostingView::bulletin_scan_set(bool on) {
  doorio::door_printf("%sNew Bulletin scan set to ", kIndent);
  doorio::door_printf("%s\r\n", on ? "ON" : "OFF");
}

}  // namespace door
