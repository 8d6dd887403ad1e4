// pelzip -a [-t N] PACKET FILE...   make or update a ZIP packet (flat names)
// pelzip -x PACKET DIR              extract its plain files into DIR
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "host/fs.h"
#include "tools/pelzip/block_deflate.h"
#include "tools/pelzip/extract.h"
#include "tools/pelzip/pack.h"

namespace {

constexpr int kMaxThreads = 256;

const char kUsage[] =
    "usage: pelzip -a [-t N] PACKET FILE...   make or update a ZIP packet\n"
    "       pelzip -x PACKET DIR              extract its files into DIR\n"
    "  -t N  deflate on N threads (default: $PELZIP_THREADS, else one per core)\n";

// A thread count from the command line or the environment; 0 when it is not one.
int thread_count(const std::string& text) {
  int n = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, n);
  return ec == std::errc() && at == end && n >= 1 && n <= kMaxThreads ? n : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string messages;
  // Archiver commands come from a DOS-era configuration, often upper-cased;
  // the options come before the packet, as the door puts its own words
  // after the configured command.
  std::string mode;
  std::string threads_text = host::env("PELZIP_THREADS");
  std::string threads_from = "PELZIP_THREADS";
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (mode.empty() && (a == "-a" || a == "-A" || a == "-x" || a == "-X")) {
      mode = a == "-a" || a == "-A" ? "a" : "x";
    } else if ((a == "-t" || a == "-T") && i + 1 < args.size()) {
      threads_text = args[++i];
      threads_from = "-t";
    } else if (a.size() > 2 && (a.starts_with("-t") || a.starts_with("-T"))) {
      threads_text = a.substr(2);
      threads_from = "-t";
    } else {
      break;
    }
  }
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  int code = 2;
  if (mode == "a" && rest.size() >= 2) {
    const int threads = threads_text.empty() ? pelzip::default_threads() : thread_count(threads_text);
    if (threads == 0) {
      messages = "pelzip: " + threads_from + ": not a thread count from 1 to " + std::to_string(kMaxThreads) +
                 ": " + threads_text + "\n" + kUsage;
    } else {
      code = pelzip::pack_archive(rest[0], std::vector<std::string>(rest.begin() + 1, rest.end()), threads, &messages);
    }
  } else if (mode == "x" && rest.size() == 2) {
    code = pelzip::extract_archive(rest[0], rest[1], &messages);
  } else {
    messages = kUsage;
  }
  std::fwrite(messages.data(), 1, messages.size(), stderr);
  return code;
}
