/*
 * Sets the line's character set from the caller's settings and rewrites the caller's record in
 * USERS.PEL. A successful open() must come before store(), which encodes the whole record and
 * writes it through the file left open.
 */
#include "services/user_record.h"

#include <string>

#include "doorio/doorio.h"

namespace services {

std::string users_path(const std::string& home_dir) { return home_dir + "USERS.PEL"; }

void apply_caller_charset(const records::UserSettings& u) {
  if (!records::utf8_chosen(u)) {
    doorio::door_set_caller_charset(host::Charset::kByTerminalType);
  } else {
    doorio::door_set_caller_charset(records::utf8_terminal(u) ? host::Charset::kUtf8 : host::Charset::kCp437);
  }
}

bool UserRecordWriter::open() {
  // Closing first lets open() be called again, and leaves the file closed when there is no record.
  file_.close();
  if (record_ == 0) return false;
  return file_.open(path_, host::OpenMode::kReadWrite);
}

bool UserRecordWriter::store(const records::UserSettings& u) {
  uint8_t buf[records::kUserRecordSize];
  records::encode_user(u, buf);
  // Records count from 1 and lie end to end, so record 3 starts at 2 * kUserRecordSize. The cast
  // comes first so that the product is computed in 64 bits.
  const int64_t at = static_cast<int64_t>(record_ - 1) * records::kUserRecordSize;
  return file_.write_at(at, buf, records::kUserRecordSize) == records::kUserRecordSize;
}

}  // namespace services
