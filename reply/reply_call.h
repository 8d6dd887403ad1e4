// The parts of the call that taking in and posting a reply packet use,
// handed down by the door.
#pragma once
#include <string>

#include "records/config.h"
#include "records/user_settings.h"
#include "reply/posting_view.h"
#include "spitfire/conference_table.h"

namespace reply {

struct ReplyCall {
  const records::DoorConfig& config;
  records::UserSettings& user;  // the caller's settings, changed by posting and control messages
  const char* user_name;        // the caller's, NUL-terminated
  spitfire::ConferenceTable& table;
  std::string work_dir;  // the packet directory, ending in "/"
  std::string drop_path;  // the drop file, reopening the door after the unpacker
  PostingView& view;     // what the caller is told
  // The day and time of posting (MM-DD-YY, HH:MM), for replies without a usable date.
  const char* today;
  const char* now_time;
  // Where posting keeps the caller's record up to date as it goes: USERS.PEL
  // and the caller's record in it (from 1; 0 when the caller has none yet).
  std::string users_path;
  int user_record = 0;

  const char* setting(records::Setting s) const { return config.setting[s]; }
  std::string work_file(const std::string& name) const { return work_dir + name; }
};

}  // namespace reply
