// The protocol list and the caller's protocol looked up in it.
#include "transfer/protocol_list.h"

#include <cctype>
#include <cstring>

#include "doorio/doorio.h"
#include "host/file.h"
#include "host/fs.h"
#include "records/run_state.h"
#include "records/text_line.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "services/run_program.h"
#include "services/text_table.h"
#include "transfer/transfer.h"

namespace transfer {
namespace {

// Cuts text to size - 1 bytes and always ends it with a NUL. size must be at least 1, since size -
// 1 would wrap around at 0.
void copy_text(char* dest, size_t size, const std::string& text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

}  // namespace

// Groups are purely positional: every three lines make one, with no check of their content, so one
// missing line shifts all groups after it. groups is emptied even when the file cannot be opened.
bool read_protocol_groups(const std::string& path, std::vector<ProtocolGroup>* groups) {
  groups->clear();
  host::File f;
  if (!f.open(path, host::OpenMode::kRead)) return false;
  const int64_t size = f.size();
  // Whether the line just read ended without a line end at the end of the
  // file (a text stream's end-of-file flag after that read).
  auto ran_into_end = [&]() {
    // Only a line that reached the end of the file needs its last byte looked at. Reading that
    // byte back leaves the position at the end again, so the next read is not disturbed.
    int64_t at = f.tell();
    if (at < size) return false;
    uint8_t last = 0;
    if (size <= 0 || !f.seek(size - 1) || f.read(&last, 1) != 1) return true;
    return last != '\n';
  };
  char line[kListLineSize];
  for (;;) {
    ProtocolGroup g;
    std::string* parts[] = {&g.menu, &g.download, &g.upload};
    for (std::string* part : parts) {
      // A failed read leaves the group with the lines it has so far: 0 after a clean end of file,
      // 1 or 2 when the file stops inside a group.
      if (!records::read_text_line(line, kListLineSize, f)) break;
      *part = line;
      ++g.lines;
      if (ran_into_end()) {
        g.ends_file = true;
        break;
      }
    }
    if (g.lines == 0) break;
    // A cut-off group is still handed on, and callers must check lines and ends_file before they
    // use its commands.
    bool last = g.ends_file || g.lines < 3;
    groups->push_back(std::move(g));
    if (last) break;
  }
  f.close();
  return true;
}

bool read_protocol_list(const records::RunState& run, std::vector<ProtocolGroup>* groups) {
  groups->clear();
  const std::string copy = run.work_dir + "$SFLIST";
  if (!services::copy_file(run.home_dir + "PELXFER.DAT", copy, true, run.multi_node).ok()) {
    // Removes whatever a failed copy may have left in WorkDir.
    host::remove_file(copy);
    return false;
  }
  const bool read = read_protocol_groups(copy, groups);
  host::remove_file(copy);
  return read;
}

char group_key(const ProtocolGroup& g) { return g.menu.size() >= 2 ? g.menu[1] : '\0'; }

std::string group_name(const ProtocolGroup& g) {
  // The length check comes first because substr throws when its start lies beyond the end of the
  // string.
  if (g.menu.size() <= 4) return {};
  return g.menu.substr(4, kProtocolNameSize - 1);
}

// A list that cannot be read gives the name "None" but keeps the key, while a key missing from a
// readable list is reset to blank.
void load_protocol_name(const records::RunState& run, records::UserSettings& u, ProtocolState& p) {
  if (u.protocol_key == ' ') {
    copy_text(p.protocol_name, sizeof p.protocol_name, "None");
    return;
  }
  std::vector<ProtocolGroup> groups;
  if (!read_protocol_list(run, &groups)) {
    services::report_text(records::kTextProtocolListUnopened);
    copy_text(p.protocol_name, sizeof p.protocol_name, "None");
    return;
  }
  // Must be empty before the loop, which stops as soon as a name is set; an old name would end it
  // at the first group. A matching group without a name does not stop the search.
  p.protocol_name[0] = '\0';
  for (const ProtocolGroup& g : groups) {
    if (group_key(g) == u.protocol_key) copy_text(p.protocol_name, sizeof p.protocol_name, group_name(g));
    if (p.protocol_name[0] != '\0') break;
  }
  if (p.protocol_name[0] == '\0') {
    u.protocol_key = ' ';
    copy_text(p.protocol_name, sizeof p.protocol_name, "None");
  }
}

void load_protocol_commands(const records::RunState& run, records::UserSettings& u, ProtocolState& p) {
  std::vector<ProtocolGroup> groups;
  if (!read_protocol_list(run, &groups)) {
    services::report_text(records::kTextProtocolListUnopened);
    return;
  }
  // Cleared only after the list was read, so a failed read keeps the earlier commands.
  p.download_command[0] = '\0';
  p.upload_command[0] = '\0';
  for (const ProtocolGroup& g : groups) {
    // A protocol's commands count only when both lines are there.
    if (g.lines == 3 && group_key(g) == u.protocol_key) {
      copy_text(p.download_command, sizeof p.download_command, g.download);
      copy_text(p.upload_command, sizeof p.upload_command, g.upload);
    }
    if (p.download_command[0] != '\0') break;
  }
  if (p.download_command[0] == '\0') u.protocol_key = ' ';
}

// Only keys of groups shown in the menu are accepted. With an unreadable list the prompt still
// appears, but no key is on offer, so any answer selects no protocol.
void select_protocol(const records::RunState& run, records::UserSettings& u, ProtocolState& p) {
  doorio::door_set_color(7);
  std::vector<ProtocolGroup> groups;
  std::string keys;
  if (!read_protocol_list(run, &groups)) {
    services::report_text(records::kTextProtocolListUnopened);
  } else {
    for (const ProtocolGroup& g : groups) {
      // Only groups read before the end of the file is met are offered.
      if (g.lines < 3 || g.ends_file) continue;
      doorio::door_print_list(" ", g.menu.c_str(), "\r\n", nullptr);
      if (group_key(g) != '\0') keys += group_key(g);
    }
  }
  doorio::door_set_color(14);
  doorio::door_print("Select a Protocol: ");
  char answer[2] = {};
  doorio::door_input(answer, 1);
  // The cast keeps characters above 127 from reaching toupper as negative values. Typing "z"
  // selects "Z".
  char key = static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
  u.protocol_key = (key != '\0' && keys.find(key) != std::string::npos) ? key : ' ';
  // The name comes first because it may reset the key to blank, and the command lookup then works
  // with the key as it stands.
  load_protocol_name(run, u, p);
  doorio::door_print_local((std::string("\r\nProtocol set to ") + p.protocol_name + "\r\n").c_str());
  load_protocol_commands(run, u, p);
}

}  // namespace transfer
