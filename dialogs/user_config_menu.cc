/*
 * Shows the caller's settings as a menu and changes them one item at a time until Q is entered or
 * the session is ending. The loop in user_config_menu reads a line, takes the first character of
 * its first token and hands it to run_item, which asks the questions and writes the answer
 * straight into the caller's settings or protocol. Nothing is saved to disk in this code, and
 * there is no undo. The menu is drawn again only after an empty line, the help screen or an
 * unknown item.
 */
#include "dialogs/user_config_menu.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "dialogs/answer.h"
#include "doorio/doorio.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "services/user_record.h"
#include "transfer/transfer.h"

namespace dialogs {
namespace {

using doorio::door_newline;
using doorio::door_print;
using doorio::door_print_list;
using doorio::door_printf;
using doorio::door_set_color;

constexpr const char kFive[] = "     ";
constexpr const char kFormatLabel[] = "Compression Format";
constexpr const char kWelcomeLabel[] = "Include Welcome Screen ";
constexpr const char kGoodbyeLabel[] = "Include Goodbye Screen ";
constexpr const char kOwnLabel[] = "Include Messages From You ";
constexpr const char kIndexLabel[] = "Include .NDX files ";
constexpr const char kUserInfoLabel[] = "Include User Information ";
constexpr const char kQwkeLabel[] = "Extended (QWKE) Packets ";
constexpr const char kUtf8Label[] = "UTF-8 Terminal ";
constexpr const char kBulletinsLabel[] = "New Bulletins ";
constexpr const char kFilesLabel[] = "New Files ";
constexpr const char kPacketLimitLabel[] = "Maximum Number of Messages ";
constexpr const char kConferenceLimitLabel[] = "Maximum Msgs Per Conference ";
constexpr const char kUnlimited[] = "Unlimited";
constexpr uint16_t kMaxLimit = 19999;

const char* yes_no(bool on) { return on ? "Yes" : "No"; }

// Other bits must survive, as one byte can serve two items: clearing 0x80 in 0x81 leaves 0x01.
void set_bit(uint8_t& byte, uint8_t mask, bool on) { byte = static_cast<uint8_t>(on ? (byte | mask) : (byte & ~mask)); }

void print_limit(uint16_t value) {
  if (value == 0) {
    door_print(kUnlimited);
  } else {
    door_printf("%d", value);
  }
}

// The parts of the call the menu works on.
struct Menu {
  // These are references to the objects passed to user_config_menu, so a const Menu still lets
  // items change settings and protocol.
  const doorio::DoorSession& caller;
  const records::DoorConfig& config;
  const records::RunState& run;
  records::UserSettings& settings;
  transfer::ProtocolState& protocol;
};

void show_menu(const Menu& m) {
  const records::UserSettings& u = m.settings;
  // The length is bounded by the field, so a name that fills it without a terminating zero is not
  // read past its end.
  const std::string name(m.caller.user_name, strnlen(m.caller.user_name, sizeof m.caller.user_name));
  door_set_color(11);
  door_newline();
  // The fixed words between version and name are 24 characters long, which is the 24 in the rule's
  // length below; change both together.
  door_print_list(records::kVersionText, " User Configuration for ", name.c_str(), "\r\n", nullptr);
  // The rule is as long as the heading line above it.
  const std::string rule(std::strlen(records::kVersionText) + name.size() + 24, '\xC4');
  doorio::door_print_ansi(rule.c_str());
  door_newline();

  door_print_list("<1> Transfer Protocol  ", kFive, kFive, m.protocol.protocol_name, "\r\n", nullptr);
  // pack_format is a digit character, so '2' - '0' gives format number 2.
  door_print_list("<2> ", kFormatLabel, kFive, kFive, " ", records::packer_name(m.config, u.pack_format - '0'), "\r\n",
                  nullptr);
  door_print_list("<3> ", kWelcomeLabel, kFive, " ", yes_no(records::include_welcome(u)), "\r\n", nullptr);
  door_print_list("<4> ", kGoodbyeLabel, kFive, " ", yes_no(records::include_goodbye(u)), "\r\n", nullptr);
  door_printf("<5> %s   %s\r\n", kOwnLabel, yes_no(records::include_own(u)));

  door_print_list("<6> Include ", kBulletinsLabel, kFive, " ", " ", nullptr);
  switch (u.bulletin_scan) {
    case 0:
      door_print("No");
      break;
    case 2:
      door_printf("Less than # %d", u.bulletin_x);
      break;
    case 3:
      door_printf("More than # %d", u.bulletin_x);
      break;
    default:
      door_print("Yes");
      break;
  }
  door_print("\r\n");

  door_print_list("<7> Include ", kFilesLabel, " ", kFive, kFive, nullptr);
  // One byte holds three meanings: 0 is no scan, 255 all areas, and anything between is a single
  // area number.
  if (u.files_scan == 0) {
    door_print("No");
  } else if (u.files_scan == 255) {
    door_print("Yes");
  } else {
    door_printf("Only Area #%d", u.files_scan);
  }
  door_newline();

  door_printf("<8> %s  ", kPacketLimitLabel);
  print_limit(u.max_per_packet);
  door_print_list("\r\n", "<9> ", kConferenceLimitLabel, " ", nullptr);
  print_limit(u.max_per_conference);
  door_printf("\r\n<A> %s%s%s%s", kIndexLabel, kFive, kFive, yes_no(!records::no_index(u)));
  door_printf("\r\n<B> %s    %s", kUserInfoLabel, yes_no(records::include_user_info(u)));
  door_printf("\r\n<E> %s%s%s", kQwkeLabel, kFive, yes_no(records::qwke(u)));
  // This shows what the door is using now, not the stored bit, so it is also right for a caller
  // who has never answered item U.
  door_printf("\r\n<U> %s%s%s    %s", kUtf8Label, kFive, kFive, yes_no(doorio::door_caller_utf8()));
  door_print_list("\r\n", "<?> Display Help Screen", "\r\n", "\r\n", nullptr);
}

// Item 2. The number typed picks the n-th archiver of the list shown, so a
// gap in PACK1-PACK3 never selects a format that is not configured.
void choose_pack_format(const records::DoorConfig& config, records::UserSettings& u) {
  int listed[3] = {};
  int count = 0;
  for (int format = 1; format <= 3; ++format) {
    // If format 2 is not configured, formats 1 and 3 are shown as <1> and <2>, listed holds {1,
    // 3}, and key 2 stores '3'. With none configured count is 0 and no key matches.
    if (records::packer_name(config, format)[0] == '\0') continue;
    listed[count++] = format;
    door_printf("<%d> %s\r\n", count, records::packer_name(config, format));
  }
  char question[40];
  std::snprintf(question, sizeof question, "Select a %s: ", kFormatLabel);
  const std::string answer = read_keys(question, 1);
  if (answer.empty()) return;
  const char c = answer[0];
  if (c >= '1' && c < '1' + count) u.pack_format = static_cast<char>('0' + listed[c - '1']);
}

// Yes/no items: Enter alone switches the setting over.
bool toggle_answer(const char* label, bool present) { return ask_yes_no(label, !present); }

void choose_bulletins(records::UserSettings& u) {
  const bool yes = toggle_answer((std::string("Scan for ") + kBulletinsLabel).c_str(), u.bulletin_scan != 0);
  // Plain Yes is stored before the next question, so an empty or refused answer there leaves a
  // scan of all bulletins. The answers 0, 1 and 2 become 1, 2 and 3, the values show_menu tells
  // apart.
  u.bulletin_scan = yes ? 1 : 0;
  if (!yes) return;
  door_newline();
  int64_t m = 0;
  const std::string kind = read_keys("0=All, 1=Less than 'x', 2=More than 'x'? ", 4);
  if (kind.empty() || !decimal_value(kind.c_str(), &m) || m < 0 || m > 2) return;
  u.bulletin_scan = static_cast<uint8_t>(1 + m);
  if (m == 0) return;
  // x is one byte: an empty answer is 0, a number that does not fit is refused.
  int64_t x = 0;
  const std::string x_text = read_keys("  Enter 'x': ", 4);
  if (!x_text.empty() && !decimal_value(x_text.c_str(), &x)) return;
  // A refused number leaves the former x in place; the kind chosen above is already stored.
  if (x >= 0 && x <= 255) u.bulletin_x = static_cast<uint8_t>(x);
}

void choose_files(records::UserSettings& u) {
  const bool yes = toggle_answer((std::string("Scan for ") + kFilesLabel).c_str(), u.files_scan != 0);
  u.files_scan = yes ? 1 : 0;
  if (!yes) return;
  door_newline();
  int64_t area = 0;
  const std::string answer = read_keys("Which File Area # (0=all)? ", 4);
  // The area stops at 254 because 255 means all. Enter alone, 0, 300 or text all end up as 255.
  const bool one_area = decimal_value(answer.c_str(), &area) && area >= 1 && area <= 254;
  u.files_scan = one_area ? static_cast<uint8_t>(area) : 255;
}

void choose_limit(const char* label, uint16_t* limit) {
  char question[64];
  std::snprintf(question, sizeof question, "%s? (0=%s) ", label, kUnlimited);
  int64_t v = 0;
  const std::string answer = read_keys(question, 5);
  // Enter alone skips the conversion and leaves v at 0, which stores Unlimited. Text that is no
  // number, or a value such as 20000, keeps the old limit.
  if (!answer.empty() && !decimal_value(answer.c_str(), &v)) return;
  if (v >= 0 && v <= kMaxLimit) *limit = static_cast<uint16_t>(v);
}

// One item; false when the menu should be shown again.
bool run_item(const Menu& m, char item) {
  records::UserSettings& u = m.settings;
  switch (item) {
    case '1':
      transfer::select_protocol(m.run, m.settings, m.protocol);
      break;
    case '2':
      choose_pack_format(m.config, u);
      break;
    case '3':
      set_bit(u.option_a, 0x01, toggle_answer(kWelcomeLabel, records::include_welcome(u)));
      break;
    case '4':
      set_bit(u.option_b, 0x01, toggle_answer(kGoodbyeLabel, records::include_goodbye(u)));
      break;
    case '5':
      set_bit(u.option_c, 0x01, toggle_answer(kOwnLabel, records::include_own(u)));
      break;
    case '6':
      choose_bulletins(u);
      break;
    case '7':
      choose_files(u);
      break;
    case '8':
      choose_limit(kPacketLimitLabel, &u.max_per_packet);
      break;
    case '9':
      choose_limit(kConferenceLimitLabel, &u.max_per_conference);
      break;
    case 'A':
      // The bit means "leave the index files out", so it is turned round twice. With the files
      // included, the question is told Yes is present and Enter answers No; the outer negation
      // then sets 0x80.
      set_bit(u.option_c, 0x80, !toggle_answer(kIndexLabel, !records::no_index(u)));
      break;
    case 'B':
      set_bit(u.option_d, 0x01, toggle_answer(kUserInfoLabel, records::include_user_info(u)));
      break;
    case 'E':
      set_bit(u.option_d, 0x04, toggle_answer(kQwkeLabel, records::qwke(u)));
      break;
    case 'U':
      // The answer is the caller's own from now on, whatever the terminal
      // type says; it takes effect with the next byte sent.
      set_bit(u.option_d, 0x08, toggle_answer(kUtf8Label, doorio::door_caller_utf8()));
      // Set after a No as well, so that No counts as a choice too. Both bits must be in place
      // before the settings go to apply_caller_charset.
      set_bit(u.option_d, 0x10, true);
      services::apply_caller_charset(u);
      break;
    case '?':
      door_set_color(7);
      doorio::door_show_file((m.run.home_dir + "PELHELP.USR").c_str());
      doorio::door_press_enter();
      return false;
    // Q arrives here too; the false it returns has no effect, as the loop ends before the menu is
    // drawn again.
    default:
      return false;
  }
  return true;
}

}  // namespace

void user_config_menu(const doorio::DoorSession& caller, const records::DoorConfig& config,
                      const records::RunState& run, records::UserSettings& settings,
                      transfer::ProtocolState& protocol) {
  const Menu m{caller, config, run, settings, protocol};
  const doorio::DoorSession& s = caller;
  doorio::door_clear_screen();
  bool show = true;
  for (;;) {
    if (show) {
      show_menu(m);
      show = false;
    }
    door_set_color(14);
    door_print("Select Item to Change, <Enter> to see Menu, or <Q> to Quit Config: ");
    door_set_color(7);
    // Both buffers are emptied first so that nothing left from an earlier prompt can be taken for
    // this answer.
    doorio::token()[0] = 0;
    doorio::input_line()[0] = 0;
    doorio::door_get_line();
    char item = 0;
    if (doorio::door_next_token()) {
      item = doorio::token()[0];
    } else {
      show = true;
    }
    door_newline();
    door_set_color(11);
    // A line cut short by a lost carrier or the time limit is no answer.
    if (s.ending) break;
    if (item != 0 && !run_item(m, item)) show = true;
    door_newline();
    // The ending flag is tested again because the session may have begun to end during the item's
    // own questions.
    if (item == 'Q' || s.ending) break;
  }
}

}  // namespace dialogs
