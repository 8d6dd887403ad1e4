#include "services/report.h"

#include <cstdio>
#include <string>

#include "doorio/doorio.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/path.h"
#include "records/run_state.h"
#include "records/text_line.h"

namespace services {
namespace {

// The run's one log and what reporting remembers: a process-wide sink, as
// standard error is, that start-up points at its files.
struct LogState {
  std::string reported_text;    // what a fatal exit repeats when its failure names no entry
  std::string caller_log_path;  // gen_dir + "CALLERS.TMP"
  std::string log_file;         // the configuration's LOG, once read
  // The log file LogKeptOpen keeps open, and for how many of them.
  int holders = 0;
  std::string kept_path;
  host::File kept_file;
};

LogState& log_state() {
  static LogState state;
  return state;
}

bool append_line(const std::string& path, const std::string& line) {
  if (path.empty()) return false;
  LogState& kept = log_state();
  if (kept.holders > 0) {
    if (!kept.kept_file.is_open() || kept.kept_path != path) {
      kept.kept_file.close();
      if (!kept.kept_file.open(path, host::OpenMode::kAppend)) return false;
      kept.kept_path = path;
    }
    return kept.kept_file.write_all(line + "\r\n");
  }
  host::File file;
  if (!file.open(path, host::OpenMode::kAppend)) return false;
  bool ok = file.write_all(line + "\r\n");
  file.close();
  return ok;
}

}  // namespace

void local_console(const std::string& text) {
  if (doorio::door_is_open()) {
    // DOS wrote console text in text mode: a line end is CR LF, so every
    // line starts at the left edge of the sysop's screen.
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) shown += '\r';
      shown += text[i];
    }
    doorio::door_print_local(shown.c_str());
  } else {
    host::console_print(text);
  }
}

void report_error(const char* text) {
  log_state().reported_text = text;
  doorio::door_set_color(12);
  doorio::door_print_list(text, "\r\n", static_cast<const char*>(nullptr));
  write_log(text);
}

void report_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) report_error(line.c_str());
}

void write_log(const char* line) {
  const std::string& log = log_state().log_file;
  if (!log.empty()) {
    if (append_line(log, line)) return;
    local_console(std::string("* Unable to write to ") + log + "\r\n" + line + "\r\n");
    return;
  }
  if (append_line(log_state().caller_log_path, std::string("    ") + line)) return;
  local_console("* Unable to write to " + log_state().caller_log_path + "\r\n" + line + "\r\n");
}

LogKeptOpen::LogKeptOpen() { ++log_state().holders; }

LogKeptOpen::~LogKeptOpen() {
  LogState& kept = log_state();
  if (--kept.holders == 0) kept.kept_file.close();
}

void write_closed_line(const doorio::DoorSession& session) {
  doorio::door_update_clock();
  write_log((std::string("----- Closed DOOR ") + records::kProductTag + "at " + session.now_time + " -----").c_str());
}

void set_caller_log_path(const std::string& path) { log_state().caller_log_path = path; }
const std::string& caller_log_path() { return log_state().caller_log_path; }
void set_log_file(const std::string& path) { log_state().log_file = path; }

const std::string& last_report() { return log_state().reported_text; }

std::string named_path(const std::string& path, const std::string& home_dir) {
  auto resolved = host::resolve_path(path);
  if (!resolved || resolved->empty()) return path;
  std::string host_path = *resolved;
  if (host_path[0] != '/') host_path = home_dir + host_path;
  return host_path == path ? path : path + " (" + host_path + ")";
}

bool file_exists(const std::string& path) { return host::file_exists(path); }

}  // namespace services
