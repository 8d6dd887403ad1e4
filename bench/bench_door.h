// The door's state for a benchmark run, set directly instead of by a start-up.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "doorio/doorio.h"
#include "records/config.h"
#include "records/run_state.h"
#include "services/report.h"
#include "spitfire/conference_table.h"

namespace bench {

// Home and work folders in home (run), config (BBSID BENCH, the log in
// home, where log lines go) and a local caller, "Bench Caller", record 1, at
// 03:15 on 12/20/26.
inline void set_door_state(const std::string& home, records::DoorConfig& config, records::RunState& rs) {
  rs = records::RunState{};
  rs.home_dir = home;
  rs.work_dir = home + "work/";
  records::config_defaults(config);
  config.loaded = true;
  std::snprintf(config.setting[records::kBbsId], records::kSettingSize, "BENCH");
  std::snprintf(config.setting[records::kLog], records::kSettingSize, "%sPELORIN.LOG", home.c_str());
  services::set_log_file(records::setting(config, records::kLog));
  doorio::DoorSession& s = doorio::door_records().session;
  std::strcpy(s.user_name, "Bench Caller");
  s.record_number = 1;
  s.local_mode = 1;
  s.local_display = 0;
  std::strcpy(s.today, "12/20/26");
  std::strcpy(s.now_time, "03:15:00");
}

// t as a loaded conference table of count conferences (names left to the
// caller), whose message bases are home/msgs/SFMSGnn.
inline void set_conferences(spitfire::ConferenceTable& t, const std::string& home, int count) {
  t = spitfire::ConferenceTable{};
  t.message_base_prefix = home + "msgs/SFMSG";
  t.caller_record = doorio::door_records().session.record_number;
  t.conference_count = static_cast<uint8_t>(count);
  t.accessible_count = static_cast<uint8_t>(count);
  t.loaded = true;
}

}  // namespace bench
