#include "reply/todoor_run.h"

#include <algorithm>
#include <optional>
#include <string>

#include "host/file.h"
#include "reply/control_messages.h"
#include "reply/todoor_ext.h"
#include "services/report.h"

namespace reply {
namespace {

// Far more than a reader writes for 255 conferences; what lies beyond is
// not read.
constexpr int64_t kMaxToDoorBytes = 1 << 20;

// Lines that cannot be read are logged one by one up to this many, the
// rest as one count: a packet of bad lines must not fill the log.
constexpr int kLoggedBadLines = 5;

bool read_todoor_bytes(const std::string& path, std::string* bytes) {
  host::File f;
  if (!f.open(path, host::OpenMode::kRead)) return false;
  const int64_t size = f.size();
  bytes->resize(static_cast<size_t>(std::min(size < 0 ? 0 : size, kMaxToDoorBytes)));
  const int64_t got = bytes->empty() ? 0 : f.read(bytes->data(), static_cast<int64_t>(bytes->size()));
  bytes->resize(got < 0 ? 0 : static_cast<size_t>(got));
  if (size > kMaxToDoorBytes) services::write_log("* TODOOR.EXT past its first 1 MB ignored");
  return got >= 0;
}

}  // namespace

int run_todoor_file(const ReplyCall& call) {
  const std::string path = call.work_file(kToDoorFile);
  if (!services::file_exists(path)) return 0;
  // Only a reader that speaks the extended format sends the file.
  call.user.option_d |= 4;
  std::string bytes;
  if (!read_todoor_bytes(path, &bytes)) {
    services::write_log("* TODOOR.EXT could not be read");
    return 0;
  }
  int done = 0;
  int bad = 0;
  for (const ToDoorRequest& r : read_todoor(bytes)) {
    switch (r.kind) {
      case ToDoorKind::kDrop:
        request_drop(call, r.conference);
        break;
      case ToDoorKind::kAdd:
        request_add(call, r.conference, r.scan_mode);
        break;
      case ToDoorKind::kReset:
        request_reset(call, r.conference, r.has_count ? std::optional<int32_t>(r.count) : std::nullopt);
        break;
      case ToDoorKind::kMalformed:
        if (++bad <= kLoggedBadLines)
          services::write_log(("* TODOOR.EXT line " + std::to_string(r.line) + " ignored").c_str());
        continue;
    }
    ++done;
  }
  if (bad > kLoggedBadLines)
    services::write_log(("* TODOOR.EXT: " + std::to_string(bad - kLoggedBadLines) + " more lines ignored").c_str());
  return done;
}

}  // namespace reply
