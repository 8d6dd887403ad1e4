// Protocol command lines: the %B% %P% %F% %D% macros and the argument list.
#include <string>
#include <string_view>
#include <vector>

#include "doorio/doorio.h"
#include "host/ascii_case.h"
#include "records/config.h"
#include "transfer/transfer.h"

namespace transfer {
namespace {

// A command line as pieces of the sysop's own text and of replacements.
// Macros are looked for in the sysop's text only, and only that text is
// split into words, so nothing that came from outside can add a word or a
// macro.
struct Piece {
  std::string text;
  bool replaced = false;
};

std::string without_slash(std::string d) {
  if (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return d;
}

std::vector<Piece> expand_pieces(const std::string& command, const MacroValues& v) {
  std::vector<Piece> pieces{{command, false}};
  const std::pair<const char*, std::string> macros[] = {
      {"%B%", v.rate}, {"%P%", v.port}, {"%F%", v.file}, {"%D%", without_slash(v.work_dir)}};
  for (const auto& [name, value] : macros) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].replaced) continue;
      size_t at = pieces[i].text.find(name);
      if (at == std::string::npos) continue;
      Piece before{pieces[i].text.substr(0, at), false};
      Piece after{pieces[i].text.substr(at + 3), false};
      pieces[i] = Piece{value, true};
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, after);
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i), before);
      break;  // only the first occurrence
    }
  }
  return pieces;
}

}  // namespace

void expand_macros(std::string* command, const MacroValues& values) {
  std::string out;
  for (const Piece& p : expand_pieces(*command, values)) out += p.text;
  *command = out;
}

std::vector<std::string> command_arguments(const std::string& command, const MacroValues& values) {
  std::vector<std::string> words;
  bool in_word = false;
  for (const Piece& p : expand_pieces(command, values)) {
    if (p.replaced) {
      // A replacement joins the word it stands in; an empty one adds
      // nothing, as if the blanks around it had met.
      if (p.text.empty()) continue;
      if (!in_word) words.emplace_back();
      words.back() += p.text;
      in_word = true;
      continue;
    }
    for (char c : p.text) {
      if (c == ' ') {
        in_word = false;
        continue;
      }
      if (!in_word) words.emplace_back();
      words.back() += c;
      in_word = true;
    }
  }
  if (words.empty() || words.size() > static_cast<size_t>(kMaxArguments) + 1) return {};
  return words;
}

std::string macro_rate(const doorio::DoorSession& caller, const records::DoorConfig& config) {
  std::string_view speed = records::setting(config, records::kSpeed);
  bool dte = host::equal_ignoring_case(speed, "DTE");
  return dte ? caller.dte_text : caller.baud_text;
}

}  // namespace transfer
