// The helper of bench/run.sh: prepares boards between runs (outside the
// timings) and times child programs with their peak memory.
//
//   bench_tool user PATH NAME MODE PROTOCOL   USERS.PEL: one caller, scan mode MODE in 1-255
//   bench_tool reset MSGDIR RECORD            received flags cleared (prints how many),
//                                             caller's pointers at 0
//   bench_tool caught-up MSGDIR RECORD        caller's pointers at each base's last message
//   bench_tool base PREFIX COUNT              a posting base of COUNT messages (conference 1)
//   bench_tool replies FILE BBSID COUNT REFMAX SEED [CONF]  a reply message file for
//                                             conference CONF (default 1)
//   bench_tool run [--out FILE] -- CMD...     prints "SECONDS PEAK_KIB EXIT"
//   bench_tool dialog [--socket] STEP... -- CMD...
//                                             a caller on the door's stdio (pipes, or one
//                                             socket for both with --socket); prints
//                                             "SECONDS PEAK_KIB EXIT" and the time of every mark
//   bench_tool sz-rz FILE DIR                 sz of FILE to rz in DIR over a socket pair, as
//                                             the door and a caller run them; "SECONDS PEAK_KIB EXIT"
//   bench_tool nodes N -- CMD...              N copies at once, "{}" in CMD becomes 1..N;
//                                             prints "SECONDS PEAK_KIB FAILED"
//   bench_tool post-floor BASE TAIL USERS LOG appends TAIL.IDX/.DAT/.PTR (what a posting run
//                                             appended) to BASE.* with posting's system calls
//                                             and nothing else; prints the seconds
//
// Dialog steps: expect:TEXT (wait until TEXT has come after the last match),
// send:TEXT (\r is a carriage return), sleep:SECONDS, mark (the time since
// start goes to stderr as "mark SECONDS"), rz:DIR (with --socket: the
// caller's rz takes the line until it ends, and its end is marked).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/record_bytes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::put16;
using bench::put32;
using bench::put_text;

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool write_all(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

int32_t get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// A small seeded generator (splitmix64), so every run sees the same texts.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t n) { return next() % n; }
};

const char* const kWords[] = {
    "the",
    "of",
    "and",
    "to",
    "in",
    "is",
    "that",
    "it",
    "for",
    "you",
    "was",
    "with",
    "on",
    "as",
    "have",
    "but",
    "be",
    "they",
    "modem",
    "packet",
    "reader",
    "offline",
    "message",
    "conference",
    "sysop",
    "download",
    "upload",
    "protocol",
    "zmodem",
    "archive",
    "network",
    "echomail",
    "yesterday",
    "tomorrow",
    "question",
    "answer",
    "thanks",
    "everyone",
    "software",
    "hardware",
    "problem",
    "solution",
    "weekend",
    "meeting",
    "telephone",
    "computer",
    "keyboard",
    "printer",
    "interesting",
    "unfortunately",
    "configuration",
    "compatible",
    "information",
    "suggestion",
    "a",
    "I",
    "we",
    "not",
    "this",
    "from",
    "or",
    "had",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

// About length bytes of words in lines of at most 70 characters, each line
// ended by end.
std::string words_text(Random& rng, size_t length, std::string_view end) {
  std::string text;
  size_t line = 0;
  while (text.size() < length) {
    std::string_view w = kWords[rng.below(kWordCount)];
    if (line > 0 && line + 1 + w.size() > 70) {
      text += end;
      line = 0;
    } else if (line > 0) {
      text += ' ';
      ++line;
    }
    text += w;
    line += w.size();
  }
  text += end;
  return text;
}

std::vector<std::string> base_prefixes(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string p = e.path().string();
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".PTR") == 0) out.push_back(p.substr(0, p.size() - 4));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void set_slot(const std::string& lmr_path, int record, int32_t value) {
  std::string lmr = read_all(lmr_path);
  const size_t at = static_cast<size_t>(record) * 4;
  if (lmr.size() < at + 4) lmr.resize(at + 4, '\0');
  put32(&lmr[at], static_cast<uint32_t>(value));
  write_all(lmr_path, lmr);
}

int cmd_user(char** a) {
  std::string r(128, '\0');
  std::memcpy(&r[0], a[1], std::min<size_t>(std::strlen(a[1]), 29));
  std::memcpy(&r[30], "2612200315", 10);
  const int mode = std::atoi(a[2]) & 3;
  for (int k = 0; k < 255; ++k) r[40 + k / 4] = static_cast<char>(r[40 + k / 4] | (mode << (2 * (k % 4))));
  r[104] = a[3][0];
  r[105] = '1';
  r[106] = 1;
  r[107] = 1;
  r[108] = 1;  // the caller's own messages too
  return write_all(a[0], r) ? 0 : 1;
}

// Clears the received flag of every message and puts the caller's pointer at
// 0 (or, when caught_up, at the last message), so the next scan does the
// whole work again, flag writes included.
int cmd_reset(char** a, bool caught_up) {
  const int record = std::atoi(a[1]);
  long cleared = 0;
  for (const std::string& base : base_prefixes(a[0])) {
    int32_t last = 0;
    if (caught_up) {
      const std::string idx = read_all(base + ".IDX");
      if (idx.size() >= 16) last = get32(idx, idx.size() - 16 + 8);
    } else {
      std::string ptr = read_all(base + ".PTR");
      bool changed = false;
      for (size_t at = 159; at < ptr.size(); at += 256)
        if (ptr[at] != 0) ptr[at] = 0, changed = true, ++cleared;
      if (changed && !write_all(base + ".PTR", ptr)) return 1;
    }
    set_slot(base + ".LMR", record, last);
  }
  if (!caught_up) std::printf("%ld\n", cleared);
  return 0;
}

// Conference 1 with messages 1..count. A base's text is limited to 65,535
// blocks by the 16-bit block numbers, so the messages share 1,000 blocks of
// words; posting never reads old text, only the last and the referenced
// index records.
int cmd_base(char** a) {
  const std::string prefix = a[0];
  const int32_t count = std::atoi(a[1]);
  constexpr int kBlocks = 1000;
  Random rng{7};
  std::string dat(128, '\0');
  const std::string words = words_text(rng, kBlocks * 127, "\x01 ");
  for (int b = 0; b < kBlocks; ++b) {
    std::string block(128, '\0');
    block[0] = 127;
    std::memcpy(&block[1], words.data() + static_cast<size_t>(b) * 127, 127);
    dat += block;
  }
  if (!write_all(prefix + "01.DAT", dat)) return 1;
  std::ofstream idx(prefix + "01.IDX", std::ios::binary);
  std::ofstream ptr(prefix + "01.PTR", std::ios::binary);
  std::string ibuf, pbuf;
  const char* const names[] = {"Sam Sysop", "Ann Remote", "Bob Smith", "Mary Ann De Witt", "Carl Faraway"};
  for (int32_t number = 1; number <= count; ++number) {
    char irec[16] = {};
    put32(irec + 8, static_cast<uint32_t>(number));
    put32(irec + 12, static_cast<uint32_t>(number));
    ibuf.append(irec, 16);
    char r[256] = {};
    r[0] = 17;
    std::memcpy(r + 1, "12-01-26 10:00:00", 17);
    put_text(r + 18, names[rng.below(5)]);
    put_text(r + 49, "All");
    put_text(r + 80, "All");
    put_text(r + 111, "A message of the posting base");
    const uint32_t blocks = 1 + static_cast<uint32_t>(rng.below(3));
    put16(r + 160, 1 + static_cast<uint32_t>(rng.below(kBlocks - 3)));
    put16(r + 162, blocks);
    put16(r + 164, 1);
    put32(r + 166, static_cast<uint32_t>(number));
    put32(r + 170, static_cast<uint32_t>(number));
    pbuf.append(r, 256);
    if (pbuf.size() >= (1u << 22)) {
      idx << ibuf;
      ptr << pbuf;
      ibuf.clear();
      pbuf.clear();
    }
  }
  idx << ibuf;
  ptr << pbuf;
  return write_all(prefix + "01.LMR", std::string(64, '\0')) && idx && ptr ? 0 : 1;
}

std::string field(const std::string& s, size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  return f;
}

// count replies to one conference of 40 to 1,500 bytes of words (mostly
// short, as replies are); every tenth answers a message below refmax.
int cmd_replies(char** a) {
  const std::string bbsid = a[1];
  const int count = std::atoi(a[2]);
  const int refmax = std::max(1, std::atoi(a[3]));
  Random rng{11 + static_cast<uint64_t>(std::atoll(a[4]))};
  const int conference = a[5] != nullptr ? std::atoi(a[5]) : 1;
  std::string out = field(bbsid, 128);
  for (int i = 0; i < count; ++i) {
    const size_t length = rng.below(8) == 0 ? 600 + rng.below(900) : 40 + rng.below(400);
    std::string text = words_text(rng, length, "\xE3");
    text.resize((text.size() + 127) / 128 * 128, ' ');
    std::string h(128, ' ');
    h.replace(1, 7, field("1", 7));
    h.replace(8, 8, "12-20-26");
    h.replace(16, 5, "03:15");
    h.replace(21, 25, field(rng.below(3) == 0 ? "SAM SYSOP" : "ALL", 25));
    h.replace(46, 25, field("JOE CALLER", 25));
    h.replace(71, 25, field("Re: reply number " + std::to_string(i + 1), 25));
    h.replace(108, 8, field(i % 10 == 0 ? std::to_string(1 + rng.below(refmax)) : "0", 8));
    h.replace(116, 6, field(std::to_string(text.size() / 128 + 1), 6));
    h[122] = static_cast<char>(0xE1);
    h[123] = static_cast<char>(conference & 0xFF);
    h[124] = static_cast<char>(conference >> 8);
    h[125] = static_cast<char>((i + 1) & 0xFF);
    h[126] = static_cast<char>(((i + 1) >> 8) & 0xFF);
    out += h + text;
  }
  return write_all(a[0], out) ? 0 : 1;
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Child {
  pid_t pid = -1;
  int in = -1;   // our end of its stdin, when piped
  int out = -1;  // our end of its stdout, when piped
};

// In a forked child: becomes argv (127 when it cannot).
[[noreturn]] void exec_child(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& s : argv) args.push_back(const_cast<char*>(s.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Starts argv; stdout goes to out_path (or /dev/null), or both stdin and
// stdout are pipes when piped.
Child start(const std::vector<std::string>& argv, const std::string& out_path, bool piped, bool socket = false) {
  int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
  if (socket) {
    // One socket: the child's end is its stdin and stdout, ours both c.in
    // and c.out.
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return {};
    to_child[0] = sv[1];
    to_child[1] = sv[0];
    from_child[0] = dup(sv[0]);
    from_child[1] = dup(sv[1]);
  } else if (piped && (pipe(to_child) != 0 || pipe(from_child) != 0)) {
    return {};
  }
  piped = piped || socket;
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    if (piped) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
    } else {
      int in = open("/dev/null", O_RDONLY);
      int out = open(out_path.empty() ? "/dev/null" : out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
    }
    exec_child(argv);
  }
  if (piped) {
    close(to_child[0]);
    close(from_child[1]);
    c.in = to_child[1];
    c.out = from_child[0];
    if (!socket) fcntl(c.out, F_SETFL, O_NONBLOCK);
  }
  return c;
}

// Runs argv in dir with fd as its standard input and output; its exit code.
int run_on(const std::vector<std::string>& argv, const std::string& dir, int fd) {
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 0);
    dup2(fd, 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    exec_child(argv);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for pid; its peak memory in KiB and exit code.
void finish(pid_t pid, long* peak, int* code) {
  int status = 0;
  struct rusage ru = {};
  wait4(pid, &status, 0, &ru);
  *peak = ru.ru_maxrss;
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> after_dashes(int argc, char** argv, int* dashes) {
  *dashes = -1;
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--") == 0) {
      *dashes = i;
      break;
    }
  std::vector<std::string> cmd;
  if (*dashes >= 0)
    for (int i = *dashes + 1; i < argc; ++i) cmd.push_back(argv[i]);
  return cmd;
}

int cmd_run(int argc, char** argv) {
  int dashes = 0;
  std::vector<std::string> cmd = after_dashes(argc, argv, &dashes);
  if (cmd.empty()) return 2;
  std::string out;
  if (dashes == 2 && std::strcmp(argv[0], "--out") == 0) out = argv[1];
  const auto t0 = Clock::now();
  Child c = start(cmd, out, false);
  long peak = 0;
  int code = 0;
  finish(c.pid, &peak, &code);
  std::printf("%.6f %ld %d\n", since(t0), peak, code);
  return 0;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'r') {
      out += '\r';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Reads the child's output until text comes after from; false when the
// child ends or 600 seconds pass first.
bool expect(const Child& c, std::string* seen, size_t* from, const std::string& text) {
  const auto t0 = Clock::now();
  while (since(t0) < 600) {
    size_t at = seen->find(text, *from);
    if (at != std::string::npos) {
      *from = at + text.size();
      return true;
    }
    struct pollfd p = {c.out, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buf[65536];
    ssize_t n = read(c.out, buf, sizeof buf);
    if (n == 0) return false;
    if (n > 0) seen->append(buf, static_cast<size_t>(n));
  }
  return false;
}

int cmd_dialog(int argc, char** argv) {
  int dashes = 0;
  std::vector<std::string> cmd = after_dashes(argc, argv, &dashes);
  if (cmd.empty()) return 2;
  signal(SIGPIPE, SIG_IGN);
  const bool socket = dashes > 0 && std::strcmp(argv[0], "--socket") == 0;
  const auto t0 = Clock::now();
  Child c = start(cmd, "", true, socket);
  std::string seen;
  size_t from = 0;
  bool ok = true;
  for (int i = socket ? 1 : 0; i < dashes && ok; ++i) {
    const std::string_view step = argv[i];
    if (socket && step.rfind("rz:", 0) == 0) {
      ok = run_on({"rz", "-b", "-q", "-y"}, std::string(step.substr(3)), c.in) == 0;
      std::fprintf(stderr, "mark %.6f\n", since(t0));
      // What rz left unread is the door's last protocol bytes, not text.
      from = seen.size();
      continue;
    }
    if (step.rfind("expect:", 0) == 0) {
      ok = expect(c, &seen, &from, unescape(step.substr(7)));
      if (!ok) std::fprintf(stderr, "bench_tool: never saw \"%s\"\n", argv[i] + 7);
    } else if (step.rfind("send:", 0) == 0) {
      const std::string s = unescape(step.substr(5));
      ok = write(c.in, s.data(), s.size()) == static_cast<ssize_t>(s.size());
    } else if (step.rfind("sleep:", 0) == 0) {
      usleep(static_cast<useconds_t>(std::atof(argv[i] + 6) * 1e6));
    } else if (step == "mark") {
      std::fprintf(stderr, "mark %.6f\n", since(t0));
    }
  }
  if (socket) {
    shutdown(c.in, SHUT_WR);
  } else {
    close(c.in);
  }
  // Drain what is left, so the door never blocks on a full pipe.
  char buf[65536];
  fcntl(c.out, F_SETFL, 0);
  while (read(c.out, buf, sizeof buf) > 0) {
  }
  long peak = 0;
  int code = 0;
  finish(c.pid, &peak, &code);
  std::printf("%.6f %ld %d\n", since(t0), peak, ok ? code : 99);
  return 0;
}

int cmd_sz_rz(char** a) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
  const auto t0 = Clock::now();
  const pid_t sz = fork();
  if (sz == 0) {
    close(sv[1]);
    dup2(sv[0], 0);
    dup2(sv[0], 1);
    execlp("sz", "sz", "-b", "-q", a[0], static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sv[0]);
  const int rz = run_on({"rz", "-b", "-q", "-y"}, a[1], sv[1]);
  close(sv[1]);
  long peak = 0;
  int code = 0;
  finish(sz, &peak, &code);
  std::printf("%.6f %ld %d\n", since(t0), peak, code != 0 ? code : rz);
  return 0;
}

int cmd_nodes(int argc, char** argv) {
  int dashes = 0;
  std::vector<std::string> cmd = after_dashes(argc, argv, &dashes);
  if (cmd.empty() || dashes < 1) return 2;
  const int n = std::atoi(argv[0]);
  std::vector<pid_t> pids;
  const auto t0 = Clock::now();
  for (int node = 1; node <= n; ++node) {
    std::vector<std::string> argv_node = cmd;
    for (std::string& s : argv_node)
      for (size_t at = s.find("{}"); at != std::string::npos; at = s.find("{}")) s.replace(at, 2, std::to_string(node));
    pids.push_back(start(argv_node, "", false).pid);
  }
  long peak = 0;
  int failed = 0;
  for (pid_t pid : pids) {
    long p = 0;
    int code = 0;
    finish(pid, &p, &code);
    peak = std::max(peak, p);
    if (code != 0) ++failed;
  }
  std::printf("%.6f %ld %d\n", since(t0), peak, failed);
  return 0;
}

// The floor under posting: for every message of the tail files, the system
// calls that posting one reply cannot do without (the three end locks, one
// look at the .IDX end, the three record writes, the caller's progress
// record and the log line), with no reading, parsing or start-up.
bool lock_at(int fd, short type, off_t at, off_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

int cmd_post_floor(char** a) {
  const std::string base = a[0], tail = a[1];
  const std::string idx_tail = read_all(tail + ".IDX"), dat_tail = read_all(tail + ".DAT"),
                    ptr_tail = read_all(tail + ".PTR");
  const int idx = open((base + ".IDX").c_str(), O_RDWR), dat = open((base + ".DAT").c_str(), O_RDWR),
            ptr = open((base + ".PTR").c_str(), O_RDWR), users = open(a[2], O_RDWR),
            log = open(a[3], O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (idx < 0 || dat < 0 || ptr < 0 || users < 0 || log < 0) return 1;
  const auto t0 = Clock::now();
  off_t idx_end = lseek(idx, 0, SEEK_END), dat_end = lseek(dat, 0, SEEK_END), ptr_end = lseek(ptr, 0, SEEK_END);
  size_t dat_at = 0;
  const char record[128] = {};
  const char line[] = "    Public Message entered in Conference 1\r\n";
  bool ok = true;
  const size_t messages = std::min(ptr_tail.size() / 256, idx_tail.size() / 16);
  for (size_t m = 0; m < messages; ++m) {
    const char* h = ptr_tail.data() + m * 256;
    const size_t blocks = static_cast<uint8_t>(h[162]) | static_cast<size_t>(static_cast<uint8_t>(h[163])) << 8;
    const size_t text = std::min(blocks * 128, dat_tail.size() - dat_at);
    ok = ok && lock_at(idx, F_WRLCK, idx_end, 16) && lseek(idx, 0, SEEK_END) == idx_end &&
         pwrite(idx, idx_tail.data() + m * 16, 16, idx_end) == 16 && lock_at(idx, F_UNLCK, idx_end, 16);
    ok = ok && lock_at(dat, F_WRLCK, dat_end, 32767) &&
         (text == 0 || pwrite(dat, dat_tail.data() + dat_at, text, dat_end) == static_cast<ssize_t>(text)) &&
         lock_at(dat, F_UNLCK, dat_end, 32767);
    ok = ok && lock_at(ptr, F_WRLCK, ptr_end, 256) && pwrite(ptr, h, 256, ptr_end) == 256 &&
         lock_at(ptr, F_UNLCK, ptr_end, 256);
    ok = ok && pwrite(users, record, sizeof record, 0) == sizeof record &&
         write(log, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1);
    idx_end += 16;
    dat_end += static_cast<off_t>(text);
    dat_at += text;
    ptr_end += 256;
  }
  std::printf("%.6f\n", since(t0));
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: see the head of bench/bench_tool.cc\n", stderr);
    return 2;
  }
  const std::string what = argv[1];
  char** a = argv + 2;
  const int n = argc - 2;
  if (what == "user" && n == 4) return cmd_user(a);
  if (what == "reset" && n == 2) return cmd_reset(a, false);
  if (what == "caught-up" && n == 2) return cmd_reset(a, true);
  if (what == "base" && n == 2) return cmd_base(a);
  if (what == "replies" && (n == 5 || n == 6)) return cmd_replies(a);
  if (what == "run") return cmd_run(n, a);
  if (what == "dialog") return cmd_dialog(n, a);
  if (what == "nodes") return cmd_nodes(n, a);
  if (what == "sz-rz" && n == 2) return cmd_sz_rz(a);
  if (what == "post-floor" && n == 4) return cmd_post_floor(a);
  std::fputs("usage: see the head of bench/bench_tool.cc\n", stderr);
  return 2;
}
