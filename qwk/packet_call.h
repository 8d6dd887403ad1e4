// The parts of the call that the packet's files and its assembly use,
// handed down by the door.
#pragma once
#include <string>

#include "qwk/packet_view.h"
#include "records/config.h"
#include "records/user_settings.h"
#include "spitfire/conference_table.h"

namespace qwk {

struct PacketCall {
  const records::DoorConfig& config;
  const records::UserSettings& user;
  const spitfire::ConferenceTable& table;
  std::string home_dir;  // the door's, ending in "/"
  std::string work_dir;  // the packet directory, ending in "/"
  std::string drop_path;  // the drop file, reopening the door after the packer
  std::string gen_dir;   // the BBS's, where its areas file and SFDOORS.DAT lie
  std::string main_dir;  // the BBS's main directory
  std::string user_name;  // the caller's, named on the sysop's screen while the packer runs
  bool multi_node = false;
  bool network_user = false;
  bool color = false;  // the caller's terminal takes colour
  PacketView& view;    // what the caller is told

  const char* setting(records::Setting s) const { return records::setting(config, s); }
  std::string home_file(const std::string& name) const { return home_dir + name; }
  std::string work_file(const std::string& name) const { return work_dir + name; }
};

}  // namespace qwk
