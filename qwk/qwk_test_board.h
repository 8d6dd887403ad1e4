// Test fixture: a board in a temporary directory with Spitfire message
// bases written byte by byte from the record layouts (not through the
// door's own writers), and the session, settings and configuration a scan
// reads. Used by the qwk tests only.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doorio/doorio.h"
#include "host/testing/le_bytes.h"
#include "host/testing/temp_dir.h"
#include "qwk/packet.h"
#include "qwk/packet_call.h"
#include "qwk/scan.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "services/text_table_test_fixture.h"
#include "spitfire/conference_table.h"

namespace qwk::testing {

inline std::string pad(const std::string& s, size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, ' ');
  return r;
}

using host::testing::le32;
using host::testing::put16;
using host::testing::put32;
inline void put_text(std::string& s, size_t at, const std::string& text, int width) {
  s[at] = static_cast<char>(text.size());
  std::memcpy(&s[at + 1], text.data(), std::min<size_t>(text.size(), width));
}

struct Msg {
  int32_t number = 0;
  std::string from = "BOB SMITH";
  std::string to = "ALL";
  std::string subject = "Hi";
  std::string date = "03-07-95";
  std::string time = "14:05:09";
  std::string text = "Hello";  // as stored: 01 + blank ends a line
  bool priv = false, deleted = false, received = false, echo = false, thread = false;
  int32_t thread_number = 0;  // 0: own number
  std::string poster_mark;
};

// One 256-byte .PTR record laid out field by field.
inline std::string ptr_record(const Msg& m, int conference, uint16_t first_block, uint16_t blocks) {
  std::string r(256, '\0');
  r[0] = 17;
  std::memcpy(&r[1], m.date.data(), 8);
  r[9] = ' ';
  std::memcpy(&r[10], m.time.data(), 8);
  put_text(r, 18, m.from, 30);
  put_text(r, 49, m.to, 30);
  put_text(r, 80, m.to, 30);
  put_text(r, 111, m.subject, 40);
  r[152] = m.echo ? 1 : 0;
  r[155] = m.thread ? 1 : 0;
  r[157] = m.priv ? 1 : 0;
  r[158] = m.deleted ? 1 : 0;
  r[159] = m.received ? 1 : 0;
  put16(r, 160, first_block);
  put16(r, 162, blocks);
  put16(r, 164, static_cast<uint32_t>(conference));
  put32(r, 166, static_cast<uint32_t>(m.number));
  put32(r, 170, static_cast<uint32_t>(m.thread_number ? m.thread_number : m.number));
  put_text(r, 174, m.poster_mark, 81);
  return r;
}

inline std::string idx_record(int32_t number, int32_t thread) {
  std::string r(16, '\0');
  put32(r, 8, static_cast<uint32_t>(number));
  put32(r, 12, static_cast<uint32_t>(thread));
  return r;
}

// Text in 127-byte blocks, each led by its used count.
inline std::string dat_blocks(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); at += 127) {
    std::string chunk = text.substr(at, 127);
    std::string block(128, '\0');
    block[0] = static_cast<char>(chunk.size());
    std::memcpy(&block[1], chunk.data(), chunk.size());
    out += block;
  }
  return out;
}

inline std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
inline void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

constexpr uint16_t kCallerRecord = 3;  // the caller's .LMR slot

// A scan view that writes down what the scan tells, one line an event,
// and answers the key polls from keys.
class RecordingView : public ScanView {
 public:
  std::string text() const { return text_; }
  std::deque<char> keys;  // abort_key() takes one a poll
  bool stop = false;      // stopping() answers this

  void no_protocol() override { line("no protocol"); }
  void starting() override { line("starting"); }
  void finished() override { line("finished"); }
  void out_of_memory() override { line("out of memory"); }
  void summary(const ScanSettings& s) override {
    line("summary " + s.caller_name + " max " + std::to_string(s.max_per_packet) + " " + s.protocol_name + " " +
         std::string(s.last_packet_date, sizeof s.last_packet_date));
  }
  void table_head() override { line("table"); }
  void row_start(int conference, const char* name) override { line("row " + std::to_string(conference) + " " + name); }
  void row_pointer(const std::string& flags, int32_t last_read) override {
    line("pointer " + flags + " " + std::to_string(last_read));
  }
  void row_high(bool has_records, int32_t high_number) override {
    line(has_records ? "high " + std::to_string(high_number) : "no high");
  }
  void taken(int count) override { line("taken " + std::to_string(count)); }
  void row_counts(int yours, int total) override {
    line("counts " + std::to_string(yours) + " " + std::to_string(total));
  }
  void row_aborted() override { line("aborted"); }
  void row_end() override { line("end"); }
  void limit_notice() override { line("limit"); }
  void report(const std::string& text) override {
    line("report " + text);
    services::report_error(text.c_str());
  }
  void report_on_new_line(const std::string& text) override { report(text); }
  void write_failed(int error) override {
    line("write failed " + std::to_string(error));
    services::report_error("Disk may be full.");
  }
  bool abort_key() override {
    if (keys.empty()) return false;
    const char key = keys.front();
    keys.pop_front();
    return key == ' ';
  }
  bool stopping() override { return stop; }

 private:
  void line(const std::string& text) { text_ += text + "\n"; }
  std::string text_;
};

// A packet view that writes down what building the packet tells, one line
// an event.
class RecordingPacketView : public PacketView {
 public:
  std::string text() const { return text_; }
  bool stop = false;  // stopping() answers this

  void new_files_started() override { line("new files"); }
  void new_files_done() override { line("new files done"); }
  void bulletins_started() override { line("bulletins"); }
  void bulletins_done() override { line("bulletins done"); }
  void packing(std::string_view packer_name, std::string_view bbsid, const std::string& command) override {
    line("packing " + std::string(packer_name) + " " + std::string(bbsid) + ": " + command);
  }
  void packed() override { line("packed"); }
  void report(const std::string& text) override {
    line("report " + text);
    services::report_error(text.c_str());
  }
  bool stopping() override { return stop; }

 private:
  void line(const std::string& text) { text_ += text + "\n"; }
  std::string text_;
};

class Board {
 public:
  Board() {
    std::filesystem::create_directories(base_dir());
    std::filesystem::create_directories(work_dir());
    EXPECT_TRUE(services::testing::load_numbered_text_table(home.path()));

    records::config_defaults(config);
    config.loaded = true;
    set(records::kBbsId, "MYBBS");
    set(records::kLog, home.file("PELORIN.LOG"));
    services::set_log_file(home.file("PELORIN.LOG"));

    run.home_dir = home.path();
    run.work_dir = work_dir();

    doorio::DoorSession& s = doorio::door_records().session;
    s = doorio::DoorSession{};
    std::strcpy(s.user_name, "John Doe");
    s.record_number = kCallerRecord;
    s.local_mode = 1;
    s.local_display = 0;
    std::strcpy(s.today, "03/07/95");
    std::strcpy(s.now_time, "14:05:09");

    std::memcpy(user.last_packet_date, "950301", 6);
    user.max_per_conference = 0;

    spitfire::ConferenceTable& t = table;
    t.message_base_prefix = base_dir() + "SFMSG";
    t.caller_record = kCallerRecord;
    t.sysop_level = 100;
    t.caller_level = 10;
    t.loaded = true;
  }

  ~Board() { services::set_log_file(""); }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  void set(records::Setting s, const std::string& v) {
    std::snprintf(config.setting[s], records::kSettingSize, "%s", v.c_str());
  }

  std::string base_dir() const { return home.path() + "msgs/"; }
  std::string work_dir() const { return home.path() + "work/"; }
  std::string work(const std::string& name) const { return work_dir() + name; }
  std::string base(int n, const char* ext) const {
    char b[32];
    std::snprintf(b, sizeof b, "SFMSG%02d%s", n, ext);
    return base_dir() + b;
  }

  // Conference n readable by the caller, with scan mode mode and the stored
  // last-read value in the caller's .LMR slot.
  void add_conference(int n, const std::string& name, const std::vector<Msg>& msgs, int mode = 1, int32_t last_read = 0,
                      bool public_flag = false) {
    spitfire::ConferenceTable& t = table;
    if (t.conference_count < n) t.conference_count = static_cast<uint8_t>(n);
    spitfire::ConferenceEntry& e = t.entries[n - 1];
    std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
    e.public_flag = public_flag ? 1 : 0;
    ++t.accessible_count;
    records::set_scan_mode(user, n, mode);
    std::string dat(128, '\0'), ptr, idx;  // block 0 unused, as on a real board
    for (const Msg& m : msgs) {
      std::string blocks = dat_blocks(m.text);
      uint16_t first = static_cast<uint16_t>(dat.size() / 128);
      ptr += ptr_record(m, n, first, static_cast<uint16_t>(blocks.size() / 128));
      idx += idx_record(m.number, m.thread_number ? m.thread_number : m.number);
      dat += blocks;
    }
    write_all(base(n, ".DAT"), dat);
    write_all(base(n, ".PTR"), ptr);
    write_all(base(n, ".IDX"), idx);
    std::string lmr(4 * (kCallerRecord + 1), '\0');
    put32(lmr, 4 * kCallerRecord, static_cast<uint32_t>(last_read));
    write_all(base(n, ".LMR"), lmr);
  }

  // What the command asking for a packet hands the scan, from the records
  // as the test left them: no protocol, no extras step.
  ScanSettings settings() {
    const doorio::DoorSession& ses = doorio::door_records().session;
    return scan_settings(run, ses.user_name, ses.local_mode != 0, user, user_state);
  }

  // The scan of the board as the test left it, told to shown.
  ScanResult scan() { return scan(settings()); }
  ScanResult scan(const ScanSettings& s) { return scan_messages(s, table, shown); }

  // The call the door hands the packet's steps, from the records as the
  // test left them, told to packet_shown or view.
  PacketCall packet_call() { return packet_call(packet_shown); }
  PacketCall packet_call(PacketView& view) {
    const doorio::DoorSession& ses = doorio::door_records().session;
    return PacketCall{.config = config,
                      .user = user,
                      .table = table,
                      .home_dir = run.home_dir,
                      .work_dir = run.work_dir,
                      .drop_path = run.drop_path,
                      .gen_dir = ses.gen_dir,
                      .main_dir = ses.main_dir,
                      .user_name = ses.user_name,
                      .multi_node = run.multi_node,
                      .network_user = user_state.network_user,
                      .color = ses.color != 0,
                      .view = view};
  }

  // The caller's lines of CONTROL.DAT from the session as the test left it.
  static PacketCaller caller() {
    const doorio::DoorSession& ses = doorio::door_records().session;
    PacketCaller c;
    c.user_name = ses.user_name;
    c.first_name = ses.first_name;
    c.city = ses.city;
    c.data_phone = ses.data_phone;
    c.home_phone = ses.home_phone;
    c.security_text = ses.security_text;
    c.expiry_date = ses.expiry_date;
    c.last_call_date = ses.last_call_date;
    c.last_call_time = ses.last_call_time;
    c.uploads = ses.uploads;
    c.downloads = ses.downloads;
    c.upload_k = ses.upload_k;
    c.download_k = ses.download_k;
    c.daily_k = ses.daily_k;
    c.now_time = ses.now_time;
    c.today = ses.today;
    c.page_length = ses.page_length;
    c.times_on = ses.times_on;
    c.time_limit = ses.time_limit;
    c.clock = [] {
      CallerClock clock;
      clock.time_left = doorio::door_time_left();
      clock.time_used = doorio::door_time_used();
      clock.now_time = doorio::door_records().session.now_time;
      clock.today = doorio::door_records().session.today;
      return clock;
    };
    return c;
  }

  std::string log() const { return read_all(home.file("PELORIN.LOG")); }

  host::testing::TempDir home;
  records::DoorConfig config;  // LOG names PELORIN.LOG in home, and the log goes there
  spitfire::ConferenceTable table;  // the board's conferences, as start-up would load them
  records::RunState run;            // the door's directories below home
  RecordingView shown;
  RecordingPacketView packet_shown;
  records::UserSettings user;  // the caller's USERS.PEL record as the run holds it
  records::UserState user_state;
};

// The 128-byte header block a scan must write, spelled out field by field.
inline std::string header_block(char status, const std::string& number, const std::string& date,
                                const std::string& time, const std::string& to, const std::string& from,
                                const std::string& subject, const std::string& reference, int blocks, int conference,
                                int logical) {
  std::string h = std::string(1, status) + pad(number, 7) + pad(date, 8) + pad(time, 5) + pad(to, 25) + pad(from, 25) +
                  pad(subject, 25) + std::string(12, ' ') + pad(reference, 8) + pad(std::to_string(blocks), 6);
  h += '\xE1';
  h += static_cast<char>(conference);
  h += '\0';
  h += static_cast<char>(logical & 0xFF);
  h += static_cast<char>(logical >> 8);
  h += ' ';
  return h;
}

inline std::string text_blocks(const std::string& qwk_text) {
  std::string t = qwk_text;
  t.resize((t.size() + 127) / 128 * 128, ' ');
  return t;
}

inline const std::string kPlainBanner =
    "Produced by Qmail...Copyright (c) 1987 by Sparkware.  All Rights Reserved       "
    "Above for Compatibility with some readers       ";

}  // namespace qwk::testing
