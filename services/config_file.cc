#include "services/config_file.h"

#include "doorio/doorio.h"
#include "host/file.h"
#include "records/text_entries.h"
#include "records/text_line.h"
#include "services/report.h"
#include "services/text_table.h"

namespace services {

records::DoorConfig& config() {
  static records::DoorConfig c;
  return c;
}

const char* setting(records::Setting s) { return records::setting(config(), s); }
const char* packer_name(int format) { return records::packer_name(config(), format); }
const char* packer_pack_command(int format) { return records::packer_pack_command(config(), format); }
const char* packer_unpack_command(int format) { return records::packer_unpack_command(config(), format); }
bool forced_conference(int n) { return records::forced_conference(config(), n); }

host::Status read_config(const std::string& path, const doorio::DoorSession& session) {
  records::DoorConfig& c = config();
  records::config_defaults(c);
  host::File file;
  if (!file.open(path, host::OpenMode::kRead)) {
    report_error(text(records::kTextConfigUnopened));
    return host::Status::failed(file.error(), path, records::kTextConfigUnopened);
  }
  char buffer[records::kConfigLineChars + 1];
  while (!session.ending && records::read_text_line(buffer, sizeof buffer, file)) {
    records::apply_config_line(c, buffer);
  }
  file.close();
  records::finish_config(c);
  return {};
}

}  // namespace services
