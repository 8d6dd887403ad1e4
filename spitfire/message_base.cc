// Base names, opening a conference's files, and the caller's last-read slots.
#include "spitfire/message_base.h"

#include <string>
#include <vector>

#include "host/fs.h"
#include "host/status.h"
#include "records/text_entries.h"
#include "services/text_table.h"
#include "spitfire/bytes.h"
#include "spitfire/conference_table.h"

namespace spitfire {

namespace {

std::string with_number(int entry, int n) { return services::text(entry) + std::to_string(n); }

bool failed(const SlotReport& r) { return !r.last_read.ok() || !r.index.ok(); }

void add_line(std::vector<std::string>* lines, const host::Status& f, int n) {
  if (f.ok()) return;
  // The entries about a file that would not open name the conference.
  const bool numbered = f.entry() == records::kTextLastReadUnopened || f.entry() == records::kTextBaseFilesUnopened;
  lines->push_back(numbered ? with_number(f.entry(), n) : std::string(services::text(f.entry())));
}

int64_t slot_offset(const ConferenceTable& t) { return static_cast<int64_t>(t.caller_record) * kLastReadSlotSize; }

bool open_three(const ConferenceTable& t, int n, MessageBaseFiles* files, host::OpenMode dat_mode,
                host::OpenMode idx_mode) {
  files->idx_end = files->dat_end = files->ptr_end = -1;
  files->dat.close();
  files->idx.close();
  files->ptr.close();
  if (files->dat.open(base_file(t, n, ".DAT"), dat_mode) && files->idx.open(base_file(t, n, ".IDX"), idx_mode) &&
      files->ptr.open(base_file(t, n, ".PTR"), host::OpenMode::kReadWrite)) {
    return true;
  }
  files->dat.close();
  files->idx.close();
  files->ptr.close();
  return false;
}

}  // namespace

std::string base_name(const ConferenceTable& t, int n) {
  std::string name = t.message_base_prefix;
  if (n >= 0 && n < 10) name += '0';
  name += std::to_string(n);
  return name;
}

std::string base_file(const ConferenceTable& t, int n, const char* extension) { return base_name(t, n) + extension; }

bool open_for_reading(const ConferenceTable& t, int n, MessageBaseFiles* files) {
  return open_three(t, n, files, host::OpenMode::kRead, host::OpenMode::kRead);
}

bool open_for_writing(const ConferenceTable& t, int n, MessageBaseFiles* files) {
  return open_three(t, n, files, host::OpenMode::kReadWrite, host::OpenMode::kReadWrite);
}

std::vector<std::string> slot_failure_lines(const SlotReport& r) {
  std::vector<std::string> lines;
  add_line(&lines, r.last_read, r.conference);
  add_line(&lines, r.index, r.conference);
  return lines;
}

namespace {

// The caller's slot of conference n's .LMR into e.last_read (0 when it
// cannot be read).
host::Status read_slot(const ConferenceTable& t, int n, ConferenceEntry& e) {
  e.last_read = 0;
  host::File lmr;
  const std::string path = base_file(t, n, ".LMR");
  if (!lmr.open(path, host::OpenMode::kRead))
    return host::Status::failed(lmr.error(), path, records::kTextLastReadUnopened);
  uint8_t slot[kLastReadSlotSize];
  if (lmr.read_at(slot_offset(t), slot, sizeof slot) != sizeof slot)
    return host::Status::failed(lmr.error(), path, records::kTextLastReadUnread);
  e.last_read = get_i32(slot);
  return {};
}

// low_number and high_number from the first and last .IDX records of
// complete messages. Only complete messages count: an .IDX record past the
// last whole .PTR record belongs to an append still going on or to a
// writer that died, and its number is given to the next message posted. A
// pointer set to it would pass that message by.
void read_range(host::File& idx, int64_t ptr_size, ConferenceEntry& e) {
  const int64_t complete = complete_messages(idx.size(), ptr_size);
  if (complete == 0) return;
  uint8_t rec[kIndexRecordSize];
  if (idx.read_at(0, rec, sizeof rec) == sizeof rec) e.low_number = decode_index(rec).number;
  if (idx.read_at((complete - 1) * kIndexRecordSize, rec, sizeof rec) == sizeof rec) {
    e.high_number = decode_index(rec).number;
  }
}

SlotReport slot_report(int k) {
  SlotReport report;
  report.conference = k + 1;
  return report;
}

}  // namespace

SlotReport read_last_read(ConferenceTable& t, int k) {
  SlotReport report = slot_report(k);
  if (k < 0 || k >= kMaxConferences) return report;
  ConferenceEntry& e = t.entries[k];
  const int n = k + 1;
  report.last_read = read_slot(t, n, e);
  host::File idx;
  const std::string idx_path = base_file(t, n, ".IDX");
  if (!idx.open(idx_path, host::OpenMode::kRead)) {
    report.index = host::Status::failed(idx.error(), idx_path, records::kTextBaseFilesUnopened);
    return report;
  }
  read_range(idx, host::file_size(base_file(t, n, ".PTR")).value_or(0), e);
  return report;
}

SlotReport read_last_read(ConferenceTable& t, int k, MessageBaseFiles& base) {
  SlotReport report = slot_report(k);
  if (k < 0 || k >= kMaxConferences) return report;
  ConferenceEntry& e = t.entries[k];
  report.last_read = read_slot(t, k + 1, e);
  read_range(base.idx, base.ptr.size(), e);
  return report;
}

std::vector<SlotReport> load_all_pointers(ConferenceTable& t) {
  std::vector<SlotReport> failures;
  const int count = t.conference_count;
  for (int k = 0; k < count; ++k) {
    const SlotReport r = read_last_read(t, k);
    if (failed(r)) failures.push_back(r);
  }
  return failures;
}

SlotReport write_last_read(const ConferenceTable& t, int n, int32_t value) {
  SlotReport report;
  report.conference = n;
  host::File lmr;
  const std::string path = base_file(t, n, ".LMR");
  // Read-write on an existing file: the slot is rewritten, the file never created.
  if (!lmr.open(path, host::OpenMode::kReadWrite)) {
    report.last_read = host::Status::failed(lmr.error(), path, records::kTextBaseFilesUnopened);
    return report;
  }
  uint8_t slot[kLastReadSlotSize];
  put_i32(slot, value);
  if (!lmr.seek(slot_offset(t)) || lmr.write(slot, sizeof slot) != sizeof slot) {
    report.last_read = host::Status::failed(lmr.error(), path, records::kTextLastReadUnwritten);
  }
  lmr.close();
  return report;
}

}  // namespace spitfire
