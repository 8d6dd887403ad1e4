// Reporting: errors to the caller and the log, the log itself, what a fatal
// exit repeats, and the line helpers for text files.
#pragma once
#include <string>
#include <vector>

#include "host/file.h"

namespace doorio {
struct DoorSession;
}  // namespace doorio

namespace services {

// Colour 12, the text and "\r\n" printed, then logged.
void report_error(const char* text);
inline void report_text(int n);  // report_error(text(n))
// report_error for each line, in order.
void report_lines(const std::vector<std::string>& lines);
void write_log(const char* line);
// While one lives, write_log keeps the log file open between lines (a
// posting run logs every reply) instead of opening it for each. Each line
// is still one write at the file's end, so other nodes' lines interleave
// whole.
class LogKeptOpen {
 public:
  LogKeptOpen();
  ~LogKeptOpen();
  LogKeptOpen(const LogKeptOpen&) = delete;
  LogKeptOpen& operator=(const LogKeptOpen&) = delete;
};
// "----- Closed DOOR Pelorin at HH:MM:SS -----", the run's last log line,
// at the time of session's clock, brought up to date first.
void write_closed_line(const doorio::DoorSession& session);
// "On the local console": the local screen while the door is open, else the
// sysop terminal or standard error.
void local_console(const std::string& text);
// The text report_error last showed; "" before the first. A fatal exit
// repeats it for a failure reported in words outside the text table (the
// table itself missing).
const std::string& last_report();
// "C:\PELORIN\PELORIN.CNF (/srv/bbs/pelorin/PELORIN.CNF)": the name as the
// door had it, and the host path when that differs (a relative one lies in
// home_dir, the door's directory).
std::string named_path(const std::string& path, const std::string& home_dir);
// Where log lines go when LOG is not set: gen_dir + "CALLERS.TMP".
void set_caller_log_path(const std::string& path);
const std::string& caller_log_path();
// The configuration's LOG file, once start-up has read it: lines go there
// as they are, instead of indented into the caller log. "" (before the
// configuration is read, or LOG unset) sends them to the caller log.
void set_log_file(const std::string& path);

bool file_exists(const std::string& path);

}  // namespace services

#include "services/text_table.h"
inline void services::report_text(int n) { report_error(text(n)); }
