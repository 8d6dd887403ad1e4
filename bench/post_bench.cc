// Posting cost: a reply packet of 10,000 replies (three text blocks each)
// posted into one conference whose base already holds 1,000 or 1,000,000
// messages, single-node and multi-node (region locks). Prints replies per
// second and the peak memory (getrusage ru_maxrss) of each run; the cost
// must follow the replies, not the size of the base.
//
//   post_bench [DIR]
//
// DIR (default /tmp) receives a scratch directory that is removed at the
// end. Each run is a child process of its own (post_bench --run ...), so
// each peak is that run's alone.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_door.h"
#include "bench/record_bytes.h"
#include "door/posting_view.h"
#include "doorio/doorio.h"
#include "host/process.h"
#include "records/config.h"
#include "records/run_state.h"
#include "records/user_settings.h"
#include "reply/post_replies.h"
#include "services/report.h"
#include "services/run_dirs.h"
#include "services/text_table.h"
#include "services/user_record.h"
#include "spitfire/conference_table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kReplies = 10000;
// Every base starts with this many text blocks, whatever its message count:
// the 16-bit block numbers of .PTR limit a base's text to 65,535 blocks, so
// the big base's messages share theirs, and both runs append at the same
// .DAT length.
constexpr int kStartBlocks = 1001;

using bench::put16;
using bench::put32;
using bench::put_text;

// Conference 1 with messages 1..count: whole .IDX and .PTR records, text
// blocks shared round-robin.
void write_base(const std::string& prefix, int32_t count) {
  std::string dat(128, '\0');
  std::string block(128, '\0');
  block[0] = 100;
  std::memset(&block[1], 'x', 100);
  for (int b = 1; b < kStartBlocks; ++b) dat += block;
  std::ofstream(prefix + "01.DAT", std::ios::binary) << dat;
  std::ofstream idx(prefix + "01.IDX", std::ios::binary);
  std::ofstream ptr(prefix + "01.PTR", std::ios::binary);
  std::vector<char> ibuf, pbuf;
  for (int32_t number = 1; number <= count; ++number) {
    char irec[16] = {};
    put32(irec + 8, static_cast<uint32_t>(number));
    put32(irec + 12, static_cast<uint32_t>(number));
    ibuf.insert(ibuf.end(), irec, irec + 16);
    char r[256] = {};
    r[0] = 17;
    std::memcpy(r + 1, "12-20-26 03:15:00", 17);
    put_text(r + 18, "Some Poster");
    put_text(r + 49, "All");
    put_text(r + 80, "All");
    put_text(r + 111, "Benchmark message");
    put16(r + 160, 1 + static_cast<uint32_t>(number % (kStartBlocks - 1)));
    put16(r + 162, 1);
    put16(r + 164, 1);
    put32(r + 166, static_cast<uint32_t>(number));
    put32(r + 170, static_cast<uint32_t>(number));
    pbuf.insert(pbuf.end(), r, r + 256);
    if (pbuf.size() >= (1u << 22)) {
      idx.write(ibuf.data(), static_cast<std::streamsize>(ibuf.size()));
      ptr.write(pbuf.data(), static_cast<std::streamsize>(pbuf.size()));
      ibuf.clear();
      pbuf.clear();
    }
  }
  idx.write(ibuf.data(), static_cast<std::streamsize>(ibuf.size()));
  ptr.write(pbuf.data(), static_cast<std::streamsize>(pbuf.size()));
  std::ofstream(prefix + "01.LMR", std::ios::binary) << std::string(16, '\0');
}

std::string field(const std::string& s, size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  return f;
}

// BENCH.MSG: kReplies replies to conference 1, each about 330 bytes of text
// (three blocks in the base), every tenth answering an old message.
std::string message_file() {
  std::string line = "Posting benchmark text, a line of an ordinary reply to a message.";
  std::string text;
  for (int i = 0; i < 5; ++i) text += line + "\xE3";
  text.resize((text.size() + 127) / 128 * 128, ' ');
  std::string out = field("BENCH", 128);
  for (int i = 0; i < kReplies; ++i) {
    std::string h(128, ' ');
    h.replace(1, 7, field("1", 7));
    h.replace(8, 8, "12-20-26");
    h.replace(16, 5, "03:15");
    h.replace(21, 25, field("ALL", 25));
    h.replace(46, 25, field("BENCH CALLER", 25));
    h.replace(71, 25, field("Reply " + std::to_string(i), 25));
    h.replace(108, 8, field(i % 10 == 0 ? std::to_string(1 + i % 997) : "0", 8));
    h.replace(116, 6, field(std::to_string(text.size() / 128 + 1), 6));
    h[122] = static_cast<char>(0xE1);
    h[123] = 1;
    h[124] = 0;
    h[125] = 1;
    h[126] = 0;
    out += h + text;
  }
  return out;
}

// The child: the door's state pointing at home, then one post_replies.
int run(const std::string& home, bool multi_node) {
  records::DoorConfig config;
  records::RunState run;
  bench::set_door_state(home, config, run);
  run.multi_node = multi_node;
  services::load_text_table_from("/dev/null");
  services::set_caller_log_path(home + "CALLERS.TMP");
  records::UserSettings user;
  spitfire::ConferenceTable t;
  bench::set_conferences(t, home, 1);
  std::snprintf(t.entries[0].name, sizeof t.entries[0].name, "General");

  auto t0 = Clock::now();
  const doorio::DoorRecords door = doorio::door_records();
  door::ScreenPostingView view(door.session, door.screen);
  // The caller has no record in USERS.PEL: an unchecked packet tracks no progress anyway.
  const reply::ReplyCall call{.config = config,
                              .user = user,
                              .user_name = door.session.user_name,
                              .table = t,
                              .work_dir = run.work_dir,
                              .drop_path = run.drop_path,
                              .view = view,
                              .today = door.session.today,
                              .now_time = door.session.now_time,
                              .users_path = services::users_path(run.home_dir),
                              .user_record = 0};
  reply::RepIntake packet;
  packet.accepted = true;
  packet.message_path = services::work_file(run, std::string(records::setting(config, records::kBbsId)) + ".MSG");
  reply::StopPoint stop;
  const uint16_t posted = reply::post_replies(call, packet, stop).count;
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  struct rusage ru = {};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%-12s %8u replies %8.3f s %10.0f replies/s  peak %7ld KiB\n", multi_node ? "multi-node" : "single-node",
              posted, secs, posted / secs, ru.ru_maxrss);
  return posted == kReplies ? 0 : 1;
}

// Runs this program again with args; the child's output goes to ours.
int run_self(const char* self, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {self};
  argv.insert(argv.end(), args.begin(), args.end());
  host::ChildStreams streams;
  streams.output_fd = 1;
  int err = 0;
  const int rc = host::run_child(argv, streams, &err);
  if (rc != 0) std::printf("%s failed (exit %d, error %d)\n", args[0].c_str(), rc, err);
  return rc;
}

}  // namespace

// The parent only starts children: a forked child's peak starts from its
// parent's size, so the parent stays small and the files are written by a
// child of their own.
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--run") == 0) return run(argv[2], std::strcmp(argv[3], "multi") == 0);
  if (argc == 4 && std::strcmp(argv[1], "--prepare") == 0) {
    const std::string home = argv[2];
    fs::remove_all(home);
    fs::create_directories(home + "work");
    fs::create_directories(home + "msgs");
    write_base(home + "msgs/SFMSG", std::atoi(argv[3]));
    std::ofstream(home + "work/BENCH.MSG", std::ios::binary) << message_file();
    return 0;
  }

  const std::string root = argc > 1 ? argv[1] : "/tmp";
  const std::string home = root + "/pelorin-post-bench/";
  int status = 0;
  for (const char* size : {"1000", "1000000"}) {
    for (const char* mode : {"single", "multi"}) {
      if (run_self(argv[0], {"--prepare", home, size}) != 0) return 1;
      std::printf("base of %7s messages, ", size);
      std::fflush(stdout);
      if (run_self(argv[0], {"--run", home, mode}) != 0) status = 1;
    }
  }
  fs::remove_all(home);
  return status;
}
