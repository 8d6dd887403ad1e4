#include "qwk/select_message.h"

#include "host/ascii_case.h"

namespace qwk {
namespace {

// Scan mode 3 takes mail to everyone: an addressee beginning with the word
// All and a blank ("ALL USERS"), not a name such as ALLEN nor the bare word.
bool to_all(std::string_view to) { return to.size() >= 4 && host::equal_ignoring_case(to.substr(0, 4), "All "); }

Choice by_scan_mode(const spitfire::MessageHeaderRecord& h, const SelectionRules& rules, bool to_me, bool from_me,
                    std::string_view to) {
  switch (rules.scan_mode) {
    case 2:
      return to_me ? Choice::kTaken : Choice::kNotToCaller;
    case 3:
      return to_me || to_all(to) ? Choice::kTaken : Choice::kNotToCallerOrAll;
    default:
      return !h.private_flag || to_me || from_me || rules.sysop ? Choice::kTaken : Choice::kPrivate;
  }
}

}  // namespace

Selection select_message(const spitfire::MessageHeaderRecord& h, const SelectionRules& rules) {
  const std::string_view to = h.to.stored_text();
  Selection s;
  s.to_caller = host::equal_ignoring_case(rules.caller_name, to);
  if (h.deleted_flag) {
    s.choice = Choice::kDeleted;
    return s;
  }
  // A network echo goes out unless the caller uploaded it; the poster mark
  // holds the first characters of the uploader's name, compared as stored.
  if (rules.network && h.echo_flag) {
    const std::string_view mark = h.poster_mark.stored_text();
    if (mark.empty()) {
      s.choice = Choice::kTakenEcho;
      return s;
    }
    if (rules.caller_name.substr(0, mark.size()) == mark) {
      s.choice = Choice::kOwnUpload;
      return s;
    }
  }
  const bool from_me = host::equal_ignoring_case(rules.caller_name, h.from.stored_text());
  if (from_me && !rules.include_own) {
    s.choice = Choice::kOwnMessage;
    return s;
  }
  s.choice = by_scan_mode(h, rules, s.to_caller, from_me, to);
  return s;
}

}  // namespace qwk
