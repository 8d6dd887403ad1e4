// Packet build cost: the message scan through CONTROL.DAT (no compression)
// on generated boards, in messages and megabytes per second and peak
// memory, beside `cat` moving the same bytes.
//
//   packet_build_bench [DIR [RUNS]]
//
// Scenarios: a full packet of 255 conferences and 250,000 messages; an
// incremental packet of 100 new messages on a base of 1,000 messages and on
// one of 1,000,000 (the cost must follow the new messages, not the base).
// DIR (default /tmp) receives a scratch directory that is removed at the end.
// Each scenario is run RUNS times (default 3) on the same board and the
// fastest run is shown; the memory peak is the largest of the runs. A run
// after the first sees the received flags the first one set, which changes
// status bytes but not the work.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_door.h"
#include "bench/record_bytes.h"
#include "door/config.h"
#include "door/session_state.h"
#include "door/text_table.h"
#include "door/user_settings.h"
#include "doorio/doorio.h"
#include "host/file.h"
#include "host/process.h"
#include "qwk/packet.h"
#include "qwk/scan.h"
#include "spitfire/conference_table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::put16;
using bench::put32;
using bench::put_text;

// A text of about 380 bytes in three blocks, lines ended by 01 and a blank.
std::string sample_text() {
  std::string line = "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.";
  std::string t;
  for (int i = 0; i < 5; ++i) t += line + "\x01 ";
  return t;
}

// Writes conference n with numbers first..last; records below sparse_below
// are left as holes in the .PTR file (the scan never reads them), so a base
// of a million messages costs little disk.
void write_base(const std::string& prefix, int n, int32_t first, int32_t last, int32_t sparse_below) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d", n);
  std::string base = prefix + name;
  const std::string text = sample_text();
  std::string dat(128, '\0');
  for (size_t at = 0; at < text.size(); at += 127) {
    std::string chunk = text.substr(at, 127);
    std::string block(128, '\0');
    block[0] = static_cast<char>(chunk.size());
    std::memcpy(&block[1], chunk.data(), chunk.size());
    dat += block;
  }
  const uint16_t blocks = static_cast<uint16_t>(dat.size() / 128 - 1);
  std::ofstream(base + ".DAT", std::ios::binary) << dat;
  std::ofstream idx(base + ".IDX", std::ios::binary);
  std::ofstream ptr(base + ".PTR", std::ios::binary);
  std::vector<char> ibuf, pbuf;
  auto flush = [&] {
    idx.write(ibuf.data(), static_cast<std::streamsize>(ibuf.size()));
    ptr.write(pbuf.data(), static_cast<std::streamsize>(pbuf.size()));
    ibuf.clear();
    pbuf.clear();
  };
  for (int32_t number = first; number <= last; ++number) {
    char irec[16] = {};
    put32(irec + 8, static_cast<uint32_t>(number));
    put32(irec + 12, static_cast<uint32_t>(number));
    ibuf.insert(ibuf.end(), irec, irec + 16);
    if (number < sparse_below) {
      if (!pbuf.empty()) flush();
      ptr.seekp(256, std::ios::cur);
      continue;
    }
    char r[256] = {};
    r[0] = 17;
    std::memcpy(r + 1, "12-20-26 03:15:00", 17);
    put_text(r + 18, "Some Poster");
    put_text(r + 49, number % 10 == 0 ? "Bench Caller" : "All");
    put_text(r + 80, number % 10 == 0 ? "Bench Caller" : "All");
    put_text(r + 111, "Benchmark message");
    put16(r + 160, 1);
    put16(r + 162, blocks);
    put16(r + 164, static_cast<uint32_t>(n));
    put32(r + 166, static_cast<uint32_t>(number));
    put32(r + 170, static_cast<uint32_t>(number));
    pbuf.insert(pbuf.end(), r, r + 256);
    if (pbuf.size() >= (1u << 20)) flush();
  }
  flush();
  std::string lmr(8, '\0');
  std::ofstream(base + ".LMR", std::ios::binary) << lmr;
}

long peak_kib() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void setup(const std::string& home, int conferences) {
  bench::set_door_state(home);
  fs::create_directories(door::run_state().work_dir);
  fs::create_directories(home + "msgs");
  door::UserSettings& u = door::user_settings();
  u = door::UserSettings{};
  u.max_per_packet = 0;
  u.max_per_conference = 0;
  spitfire::ConferenceTable& t = bench::set_conferences(home, conferences);
  for (int n = 1; n <= conferences; ++n) {
    std::snprintf(t.entries[n - 1].name, sizeof t.entries[n - 1].name, "Conference %d", n);
    door::set_scan_mode(u, n, 1);
  }
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double cat_seconds(const std::string& from, const std::string& to) {
  host::File out;
  if (!out.open(to, host::OpenMode::kCreate)) return -1;
  host::ChildStreams streams;
  streams.output_fd = out.fd();
  int err = 0;
  auto t0 = Clock::now();
  host::run_child({"cat", from}, streams, &err);
  return seconds_since(t0);
}

void run(const char* label, const std::string& home, int runs) {
  double secs = 0;
  long peak = 0;
  int n = 0;
  for (int r = 0; r < runs; ++r) {
    for (const auto& e : fs::directory_iterator(home + "work")) fs::remove(e.path());
    reset_peak();
    auto t0 = Clock::now();
    n = qwk::scan_messages(
             qwk::scan_settings(door::run_state(), doorio::session(), door::user_settings(), door::user_state()))
            .count;
    if (n > 0) qwk::write_control(n);
    double s = seconds_since(t0);
    if (r == 0 || s < secs) secs = s;
    peak = std::max(peak, peak_kib());
  }
  std::string messages = home + "work/MESSAGES.DAT";
  double mb = static_cast<double>(fs::file_size(messages)) / 1e6;
  double cat = cat_seconds(messages, home + "cat.out");
  fs::remove(home + "cat.out");
  std::printf("%-34s %8d msgs %9.4f s %10.0f msgs/s %8.1f MB/s  peak %6ld KiB | cat %8.1f MB/s\n", label, n,
              secs, n / secs, mb / secs, peak, mb / cat);
}

}  // namespace

int main(int argc, char** argv) {
  std::string root = argc > 1 ? argv[1] : "/tmp";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string home = root + "/pelorin-packet-bench/";
  fs::remove_all(home);
  fs::create_directories(home);
  door::load_text_table_from("/dev/null");

  // Full: 255 conferences, 250,000 messages (980 or 981 each).
  setup(home, 255);
  int32_t total = 250000;
  for (int n = 1; n <= 255; ++n) {
    int32_t count = total / 255 + (n <= total % 255 ? 1 : 0);
    write_base(home + "msgs/SFMSG", n, 1, count, 0);
  }
  run("full: 255 conferences, 250,000", home, runs);

  // Incremental: 100 new messages after the caller's pointer.
  for (int32_t size : {1000, 1000000}) {
    fs::remove_all(home + "msgs");
    setup(home, 1);
    write_base(home + "msgs/SFMSG", 1, 1, size, size - 100);
    spitfire::conferences().entries[0].last_read = size - 100;
    std::string label = "incremental: 100 new of " + std::to_string(size);
    run(label.c_str(), home, runs);
  }
  fs::remove_all(home);
  return 0;
}
