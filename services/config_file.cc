/*
 * Fills the configuration record in three steps: defaults, then one applied line after another,
 * then a finishing pass. The defaults come before the open, so a failed open leaves no earlier
 * settings behind.
 */
#include "services/config_file.h"

#include "doorio/doorio.h"
#include "host/file.h"
#include "records/text_entries.h"
#include "records/text_line.h"
#include "services/report.h"
#include "services/text_table.h"

namespace services {

host::Status read_config(const std::string& path, const doorio::DoorSession& session, records::DoorConfig& config) {
  records::config_defaults(config);
  host::File file;
  if (!file.open(path, host::OpenMode::kRead)) {
    report_error(text(records::kTextConfigUnopened));
    return host::Status::failed(file.error(), path, records::kTextConfigUnopened);
  }
  char buffer[records::kConfigLineChars + 1];
  while (!session.ending && records::read_text_line(buffer, sizeof buffer, file)) {
    records::apply_config_line(config, buffer);
  }
  file.close();
  // Also reached when the session ended early, which still counts as success.
  records::finish_config(config);
  return {};
}

}  // namespace services
