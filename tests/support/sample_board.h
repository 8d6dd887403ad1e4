// The sampleboard tool's board with a door home beside it, for runs that
// build and exchange real packets.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/testing/child_session.h"
#include "host/testing/temp_dir.h"

namespace tests {

class SampleBoard {
 public:
  // Writes the board; ok() tells whether the tool ran. The NEWUSER screen
  // is removed unless keep_new_user_screen.
  explicit SampleBoard(bool keep_new_user_screen = false);
  bool ok() const { return ok_; }
  std::string dir() const { return dir_.path() + "board/"; }
  std::string home() const { return dir() + "home/"; }
  std::string local_dir() const { return home() + "local/"; }
  std::string msgs() const { return dir() + "msgs/"; }
  std::string local_door_sys() const { return dir() + "DOOR.SYS"; }  // COM0:
  std::string remote_door_sys() const { return dir() + "com1/DOOR.SYS"; }
  std::string callers_log() const { return dir() + "gen/CALLERS.TMP"; }
  std::string scratch() const { return dir_.path(); }
  const std::string& bbsid() const { return bbsid_; }
  // Entry n of the board's PELTEXT.DAT.
  std::string text(int n) const;
  // The line on stdio, no sysop terminal, pelzip on the PATH.
  std::vector<std::pair<std::string, std::string>> env() const;
  host::testing::ChildOptions door_options(const std::vector<std::string>& args) const;

 private:
  host::testing::TempDir dir_;
  bool ok_ = false;
  std::string bbsid_ = "SAMPLE";
};

}  // namespace tests
