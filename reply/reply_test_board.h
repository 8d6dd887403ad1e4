// Test fixture for the reply tests: a temporary board with empty message
// bases, the door state pointing at it, and reply packets built byte by
// byte (independently of the decoding code).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/local_screen.h"
#include "host/file.h"
#include "host/screen.h"
#include "host/testing/le_bytes.h"
#include "host/testing/temp_dir.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "reply/post_replies.h"
#include "reply/posting_view.h"
#include "reply/rep_intake.h"
#include "reply/reply_call.h"
#include "services/report.h"
#include "services/run_dirs.h"
#include "services/text_table_test_fixture.h"
#include "services/user_record.h"
#include "spitfire/conference_table.h"

namespace reply::testing {

using host::testing::get16;
using host::testing::get32;
using host::testing::le32;
// A length-prefixed text at offset.
inline std::string ltext_at(const std::string& rec, size_t at) {
  return rec.substr(at + 1, static_cast<uint8_t>(rec[at]));
}

// .IDX records with these message numbers (each its own thread) and no
// name checksums.
inline std::string idx_numbers(std::initializer_list<int> numbers) {
  std::string out;
  for (int n : numbers) out += le32(0) + le32(0) + le32(n) + le32(n);
  return out;
}

// The caller window starts empty; screen_text shows it as rows joined by
// "\n" with trailing blanks cut (the door's output, mirrored locally).
inline void clear_screen() {
  doorio::door_records().screen = host::Screen();
  doorio::local_screen_reset();
}
inline std::string screen_text() {
  std::string out;
  for (int r = 0; r < host::kScreenRows; ++r) {
    std::string row = host::screen_row_text(doorio::door_records().screen, r);
    row.erase(row.find_last_not_of(' ') + 1);
    out += row + "\n";
  }
  return out;
}

// What intake and posting told the caller, one line an event. Reports are
// also shown and logged as the door does.
class RecordingView : public PostingView {
 public:
  std::string text() const { return text_; }
  bool stop = false;  // stopping() answers this

  void unpacking(std::string_view packer_name, std::string_view bbsid, const std::string& command) override {
    line("unpacking " + std::string(packer_name) + " " + std::string(bbsid) + ": " + command);
  }
  void unpacked() override { line("unpacked"); }
  void report(const std::string& text) override {
    line("report " + text);
    services::report_error(text.c_str());
  }
  void posting_started() override { line("posting"); }
  void wrong_board(std::string_view ours, std::string_view received) override {
    line("wrong board " + std::string(ours) + " " + std::string(received));
  }
  void listing_head() override { line("listing"); }
  void no_memory(long bytes) override { line("no memory " + std::to_string(bytes)); }
  void replies_start() override {}
  void reply_posted(const ListedReply& r) override {
    line("posted " + std::to_string(r.conference) + (r.is_private ? " P/" : " ") + std::string(r.to) + "|" +
         std::string(r.subject));
  }
  void reply_refused(int conference) override { line("refused " + std::to_string(conference)); }
  void posted_count(int posted) override { line("count " + std::to_string(posted)); }
  bool stopping() override { return stop; }
  void conference_answer(ConferenceAnswer answer, int conference) override {
    static constexpr const char* kNames[] = {"invalid", "dropped", "forced", "added", "denied add"};
    line(std::string(kNames[static_cast<int>(answer)]) + " " + std::to_string(conference));
  }
  void pointer_set(int conference, int32_t value) override {
    line("pointer " + std::to_string(conference) + " " + std::to_string(value));
  }
  void max_number_set(int number) override { line("max " + std::to_string(number)); }
  void files_scan_set(bool on) override { line(on ? "files ON" : "files OFF"); }
  void bulletin_scan_set(bool on) override { line(on ? "blts ON" : "blts OFF"); }

 private:
  void line(const std::string& s) { text_ += s + "\n"; }
  std::string text_;
};

// The call as the door hands it down, over config, the directories run,
// the state ReplyBoard::attach set, its table and the caller's record user,
// record 1 of the board's USERS.PEL.
inline ReplyCall reply_call(const records::DoorConfig& config, const records::RunState& run,
                            records::UserSettings& user, spitfire::ConferenceTable& table, PostingView& view) {
  const doorio::DoorSession& s = doorio::door_records().session;
  return ReplyCall{.config = config,
                   .user = user,
                   .user_name = s.user_name,
                   .table = table,
                   .work_dir = run.work_dir,
                   .drop_path = run.drop_path,
                   .view = view,
                   .today = s.today,
                   .now_time = s.now_time,
                   .users_path = services::users_path(run.home_dir),
                   .user_record = 1};
}
// The message file in run's WorkDir, taken without the duplicate check.
inline RepIntake unchecked_packet(const records::DoorConfig& config, const records::RunState& run) {
  RepIntake packet;
  packet.accepted = true;
  packet.message_path = services::work_file(run, std::string(records::setting(config, records::kBbsId)) + ".MSG");
  return packet;
}

// One reply header as the caller's reader writes it.
struct Reply {
  char status = ' ';
  std::string number = "0";
  std::string date = "12-19-26";
  std::string time = "23:15";
  std::string to = "ALL";
  std::string from = "SOMEONE ELSE";
  std::string subject = "Hello";
  std::string reference = "0";
  std::string block_count;  // empty: computed from text
  int conference = 1;       // byte 123; -1 leaves it a blank
  std::string text;         // '\n' becomes the QWK line end E3
  std::string raw_to;       // when set, the 25 bytes of To as they are
};

inline std::string field(const std::string& s, size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  return f;
}

inline std::string reply_bytes(const Reply& r) {
  std::string t = r.text;
  for (char& ch : t)
    if (ch == '\n') ch = static_cast<char>(0xE3);
  size_t blocks = (t.size() + 127) / 128;
  t.resize(blocks * 128, ' ');
  std::string h(128, ' ');
  h[0] = r.status;
  h.replace(1, 7, field(r.number, 7));
  h.replace(8, 8, field(r.date, 8));
  h.replace(16, 5, field(r.time, 5));
  h.replace(21, 25, r.raw_to.empty() ? field(r.to, 25) : r.raw_to);
  h.replace(46, 25, field(r.from, 25));
  h.replace(71, 25, field(r.subject, 25));
  h.replace(108, 8, field(r.reference, 8));
  h.replace(116, 6, field(r.block_count.empty() ? std::to_string(blocks + 1) : r.block_count, 6));
  h[122] = static_cast<char>(0xE1);
  h[123] = r.conference < 0 ? ' ' : static_cast<char>(r.conference);
  h[124] = 0;
  h[125] = 1;
  h[126] = 0;
  return h + t;
}

inline std::string message_file(const std::vector<Reply>& replies, const std::string& id = "MYBBS") {
  std::string out = field(id, 128);
  for (const Reply& r : replies) out += reply_bytes(r);
  return out;
}

// A board of count conferences ("Conference n", all readable) with empty
// bases, the caller John Smith at record 2, BBSID MYBBS.
class ReplyBoard {
 public:
  explicit ReplyBoard(int count = 5) {
    attach(dir_.path(), count, config, table, run);
    for (int n = 1; n <= count; ++n) write_base(n);
  }

  // Points the door's state, config, t and run at a board in dir: BBSID
  // MYBBS, count readable conferences, the caller John Smith at record 2,
  // the log in the caller log CALLERS.TMP; the run's directories dir, work
  // files in dir + "work/".
  static void attach(const std::string& dir, int count, records::DoorConfig& config, spitfire::ConferenceTable& t,
                     records::RunState& run) {
    records::config_defaults(config);
    std::snprintf(config.setting[records::kBbsId], records::kSettingSize, "MYBBS");
    services::set_log_file("");
    std::filesystem::create_directories(dir + "work");
    run = records::RunState();
    run.home_dir = dir;
    run.work_dir = dir + "work/";
    EXPECT_TRUE(services::testing::load_numbered_text_table(dir));
    services::set_caller_log_path(dir + "CALLERS.TMP");

    doorio::DoorSession& s = doorio::door_records().session;
    s = doorio::DoorSession();
    std::strcpy(s.user_name, "John Smith");
    s.record_number = 2;
    std::strcpy(s.today, "12/20/26");
    std::strcpy(s.now_time, "02:30:45");

    // The caller's record, which posting keeps up to date as it goes.
    std::string record(records::kUserRecordSize, '\0');
    record.replace(0, 10, "JOHN SMITH");
    host::write_file(dir + "USERS.PEL", record);

    t = spitfire::ConferenceTable();
    t.conference_count = static_cast<uint8_t>(count);
    t.message_base_prefix = dir + "SFMSG";
    t.caller_record = 2;
    t.loaded = true;
    for (int n = 1; n <= count; ++n)
      std::snprintf(t.entries[n - 1].name, sizeof t.entries[n - 1].name, "Conference %d", n);
  }

  void set(records::Setting s, const char* value) {
    std::snprintf(config.setting[s], records::kSettingSize, "%s", value);
  }
  RepIntake unchecked_packet() const { return testing::unchecked_packet(config, run); }
  static std::string base(int n) { return (n < 10 ? "SFMSG0" : "SFMSG") + std::to_string(n); }
  void write_base(int n, const std::string& dat = "", const std::string& ptr = "", const std::string& idx = "") {
    dir_.write(base(n) + ".DAT", dat);
    dir_.write(base(n) + ".PTR", ptr);
    dir_.write(base(n) + ".IDX", idx);
    dir_.write(base(n) + ".LMR", std::string(16, '\0'));
  }
  void remove_base_file(int n, const char* ext) { std::filesystem::remove(dir_.file(base(n) + ext)); }
  std::string read_base(int n, const char* ext) const { return dir_.read(base(n) + ext); }
  // Record i of a base file.
  std::string ptr(int n, int i) const { return read_base(n, ".PTR").substr(i * 256, 256); }
  std::string idx(int n, int i) const { return read_base(n, ".IDX").substr(i * 16, 16); }
  int count(int n) const { return static_cast<int>(read_base(n, ".PTR").size() / 256); }
  int32_t last_read_slot(int n) const { return get32(read_base(n, ".LMR"), 2 * 4); }
  void set_last_read_slot(int n, int32_t v) {
    std::string lmr = read_base(n, ".LMR");
    lmr.replace(8, 4, le32(v));
    dir_.write(base(n) + ".LMR", lmr);
  }
  // The text of message record rec, from its .DAT blocks.
  std::string text_of(int n, const std::string& rec) const {
    std::string dat = read_base(n, ".DAT");
    std::string out;
    for (int b = 0; b < get16(rec, 162); ++b) {
      std::string blk = dat.substr((get16(rec, 160) + b) * 128, 128);
      out += blk.substr(1, static_cast<uint8_t>(blk[0]));
    }
    return out;
  }
  void write_msg(const std::string& bytes) const { dir_.write("work/MYBBS.MSG", bytes); }
  std::string log() const { return std::filesystem::exists(dir_.file("CALLERS.TMP")) ? dir_.read("CALLERS.TMP") : ""; }
  const host::testing::TempDir& dir() const { return dir_; }

  // The call over this board, told to view.
  ReplyCall reply_call(PostingView& view) { return reply::testing::reply_call(config, run, settings, table, view); }
  // Posts the message file in WorkDir as a packet taken without the
  // duplicate check; what the caller was told goes to shown.
  PostResult post() {
    StopPoint stop;
    return post_replies(reply_call(shown), unchecked_packet(), stop);
  }
  records::DoorConfig config;
  spitfire::ConferenceTable table;  // the board's conferences, as start-up would load them
  records::RunState run;            // the board's directories, as attach set them
  RecordingView shown;
  records::UserSettings settings;  // the caller's record as the run holds it

 private:
  host::testing::TempDir dir_;
};

}  // namespace reply::testing
