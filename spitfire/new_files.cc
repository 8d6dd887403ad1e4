/*
 * Lists the files that have appeared in the board's file areas since the caller's last packet.
 * write_new_files_list() opens the area file and the output, then write_new_files() walks the area
 * records in order, a record's position being its area number. An area has to pass the access
 * rule, then its list's own date, and then each line its date. Output gathers in one string that
 * is written out when it grows large and once more at the end. Failing to open the area file or
 * the output ends the job with a status, while trouble with a single list is logged or noted and
 * the walk goes on.
 */
#include "spitfire/new_files.h"

#include <algorithm>
#include <cstring>

#include "host/file.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/status.h"
#include "records/dates.h"
#include "records/text_entries.h"
#include "services/report.h"
#include "services/run_program.h"
#include "services/text_table.h"
#include "spitfire/bytes.h"

namespace spitfire {
namespace {

constexpr char kNewFilesDat[] = "NEWFILES.DAT";
constexpr char kListCopy[] = "$FILE.DIR";
constexpr char kListName[] = "SFFILES.BBS";
constexpr size_t kFieldIndent = 33;
// Checked after each listed file, so the pending text can exceed this by one file's lines.
constexpr size_t kFlushAt = 64 * 1024;

// The first byte is the length and the text follows. A length beyond the field is cut to width, so
// a damaged 255 in a 40-character field gives 40 characters and does not run into the next field.
std::string length_text(const uint8_t* p, int width) {
  const int n = std::min<int>(p[0], width);
  return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n));
}

// Reads s[at] and s[at + 1] without a length check, so the caller must have made sure both exist.
// *v is set only on success.
bool two_digits(std::string_view s, size_t at, long* v) {
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  *v = (a - '0') * 10 + (b - '0');
  return true;
}

// The next line of a file list as a DOS text stream gives it: at most
// kFileListLine characters (a longer line goes on as the next one), CR LF
// removed, Ctrl-Z ending the list.
bool next_list_line(host::File& f, std::string* line, bool* at_eof) {
  if (*at_eof || !f.read_line(line, kFileListLine)) return false;
  const size_t eof = line->find('\x1a');
  if (eof != std::string::npos) {
    // Text before the Ctrl-Z still counts as the last line; at_eof makes the next call end the
    // list.
    line->resize(eof);
    *at_eof = true;
    if (line->empty()) return false;
  }
  // The LF must go first, as the CR stands before it. A line cut at the length limit has neither
  // and is returned whole.
  if (!line->empty() && line->back() == '\n') line->pop_back();
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

void append_line(std::string& out, std::string_view text) {
  out.append(text);
  out.append("\r\n");
}

void flush(host::File& out, std::string& pending) {
  out.write_all(pending);
  pending.clear();
}

// "Since: MM/DD/YY" from the stored YYMMDD, as stored.
std::string since_text(const records::UserSettings& u) {
  const char* d = u.last_packet_date;
  const char text[] = {d[2], d[3], '/', d[4], d[5], '/', d[0], d[1]};
  // The array has no terminating zero, so its length is passed.
  return std::string(text, sizeof text);
}

void write_new_files(const records::UserSettings& u, int16_t caller_level, const FileScanDirs& dirs,
                     const StopCheck& stopped, host::File& areas, host::File& out,
                     std::vector<StampFailure>* stamp_failures) {
  const int files_scan = u.files_scan;
  const long since = last_packet_day(u);
  const std::string copy = dirs.work_dir + kListCopy;

  std::string pending;
  append_line(pending, "- Pelorin New Files Scan - Since: " + since_text(u) + " -");
  append_line(pending, "");

  long found = 0;
  uint8_t rec[kAreaRecordSize];
  // stopped() is asked before each area and not within a list, so an area once begun is listed to
  // its end.
  for (int area = 1; !stopped(); ++area) {
    if (files_scan != 255 && area > files_scan) break;  // the one area is behind us
    // A short last record ends the walk just as the end of the file does.
    if (areas.read(rec, sizeof rec) != static_cast<int64_t>(sizeof rec)) break;
    const FileArea a = decode_area(rec);
    // Only after the read, so that area stays in step with the record's position even when areas
    // are left out.
    if (!area_in_scan(a, area, caller_level, files_scan)) continue;

    // Nothing is put between the two parts: the directory must end in its own separator.
    const std::string list = host::resolve_or_missing(a.directory + kListName);
    // Other nodes may be writing the list: it is read from a copy, made
    // first, so that a list that cannot be copied is logged with its area.
    std::string read_from = list;
    if (dirs.multi_node) {
      if (services::copy_file(list, copy, true, true).ok()) {
        read_from = copy;
      } else {
        // Read the list in place rather than an older copy of another area.
        services::write_log(
            (std::string(services::text(records::kTextFileListUnreadable)) + std::to_string(area)).c_str());
      }
    }
    // The list's own date tells whether it changed (the copy carries the
    // time of copying).
    const FileStamp stamp = file_stamp(list);
    if (stamp.failure != StampFailure::kNone) stamp_failures->push_back(stamp.failure);
    // Whole days are compared, and the packet's own day counts as new.
    if (stamp.value / 100 < since) continue;
    host::File in;
    if (!in.open(read_from, host::OpenMode::kRead)) {
      services::write_log(services::text(records::kTextFileListUnreadable));
      continue;
    }

    // Written once the list is open, even when no line in it turns out to be new.
    append_line(pending, "\xfe File Area #" + std::to_string(area) + " \"" + a.name + "\"");
    std::string line;
    bool at_eof = false;
    while (next_list_line(in, &line, &at_eof)) {
      const long date = file_line_date(line);
      // -1 is a line without a file. An unreadable date is 0 and so falls before any real day.
      if (date < 0 || date < since) continue;
      const std::vector<std::string_view> fields = file_line_fields(line);
      for (size_t i = 0; i < fields.size(); ++i) {
        // The first field starts the line; the description fields after it go on lines of their
        // own, indented.
        if (i > 0) pending.append(kFieldIndent, ' ');
        append_line(pending, fields[i]);
      }
      ++found;
      if (pending.size() >= kFlushAt) flush(out, pending);
    }
  }
  // All areas share one copy name, so it is removed once here, which is also reached when
  // stopped() ends the loop early.
  if (dirs.multi_node) host::remove_file(copy);

  append_line(pending, "-----");
  append_line(pending, std::to_string(found) + " new files found.");
  flush(out, pending);
}

}  // namespace

// Name length at 2 and text from 3, directory length at 43 and text from 44, then the flags at 165
// to 167. The other bytes are not looked at.
FileArea decode_area(const uint8_t in[kAreaRecordSize]) {
  FileArea a;
  a.level = get_i16(in + 0);
  a.name = length_text(in + 2, 40);
  a.directory = length_text(in + 43, 60);
  a.lower_flag = in[165];
  a.exact_flag = in[166];
  a.excluded_flag = in[167];
  return a;
}

// Levels below, equal to and above the area's are decided separately. With level 10 and only
// exact_flag set, a caller at 10 gets in and one at 20 does not. With both flags set, 5 and 10 get
// in and 20 stays out.
bool area_in_scan(const FileArea& a, int area, int16_t caller_level, int files_scan) {
  if (a.excluded_flag) return false;
  if (files_scan != 255 && area != files_scan) return false;
  const int u = caller_level, level = a.level;
  return (u < level && a.lower_flag) || (u == level && a.exact_flag) || (u >= level && !a.exact_flag);
}

long file_line_date(std::string_view line) {
  if (line.size() < 18 || line[17] != ',') return -1;
  long month = 0, day = 0;
  // The length check must come first, since two_digits() does not check. The separators and the
  // ranges of month and day are not tested, so 12/22/26 is accepted as well.
  if (line.size() < 31 || !two_digits(line, 23, &month) || !two_digits(line, 26, &day)) return 0;
  const int year = records::full_year(line.substr(29, 2));
  if (year < 0) return 0;
  return year * 10000L + month * 100 + day;
}

// The views point into the line's text, so they are valid only while it is unchanged;
// write_new_files() uses them before reading the next line.
std::vector<std::string_view> file_line_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find_first_of("\x02\r", start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

NewFilesOutcome write_new_files_list(const records::UserSettings& u, const ConferenceTable& t, const FileScanDirs& dirs,
                                     const StopCheck& stopped) {
  NewFilesOutcome o;
  // Returns with an ok status and leaves any existing NEWFILES.DAT alone.
  if (u.files_scan == 0) return o;
  host::File areas;
  const std::string areas_path = dirs.gen_dir + "SFFAREA.DAT";
  // Opened before the output, so a missing area file does not leave an empty NEWFILES.DAT behind.
  if (!areas.open(areas_path, host::OpenMode::kRead)) {
    o.status = host::Status::failed(areas.error(), areas_path, records::kTextNewFilesUnavailable);
    return o;
  }
  host::File out;
  const std::string out_path = dirs.work_dir + kNewFilesDat;
  if (!out.open(out_path, host::OpenMode::kCreate)) {
    o.status = host::Status::failed(out.error(), out_path, records::kTextNewFilesUnavailable);
    return o;
  }
  write_new_files(u, t.caller_level, dirs, stopped, areas, out, &o.stamp_failures);
  areas.close();
  out.close();
  return o;
}

}  // namespace spitfire
