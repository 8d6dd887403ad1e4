// The caller's USERS.PEL record: its file, the writer that keeps it up to
// date during the run, and the character set it chooses.
#pragma once
#include <string>
#include <utility>

#include "host/file.h"
#include "records/user_settings.h"

namespace services {

// Tells the line the caller's choice: code page 437 or UTF-8 when chosen,
// else whatever the terminal type reported says.
void apply_caller_charset(const records::UserSettings& u);

// USERS.PEL in the door's home directory home_dir (ending in "/").
std::string users_path(const std::string& home_dir);

// Writes the caller's record into USERS.PEL in the middle of the run, for
// state that must outlast a killed run (the progress of a reply packet).
// The file stays open from open to close; each store is one positioned
// write of the caller's own record, in place, as the record is saved at the
// end of a call. The file's lock is not taken: it keeps two nodes from
// giving two new callers one record, and a write inside an existing record
// neither adds a record nor changes its name, which is all a search by
// another node looks at. Nothing is synced: a killed process leaves its
// writes in the system's cache, which is what reaches the file.
class UserRecordWriter {
 public:
  // record: the caller's record in path (USERS.PEL), from 1; 0 when the
  // caller has none yet.
  UserRecordWriter(std::string path, int record) : path_(std::move(path)), record_(record) {}
  // False when the caller has no record in USERS.PEL yet, or (error() set)
  // when the file cannot be opened.
  bool open();
  bool store(const records::UserSettings& u);
  void close() { file_.close(); }
  int error() const { return file_.error(); }

 private:
  std::string path_;
  int record_;
  host::File file_;
};

}  // namespace services
