// pelorin-bridge: hands the callers of a DOS board in an emulator to the
// door. See man pelorin-bridge.
#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(bridge::kUsage, stdout);
    return 0;
  }
  std::string error;
  auto options = bridge::parse_options(args, &error);
  if (!options) {
    std::fprintf(stderr, "pelorin-bridge: %s\n%s", error.c_str(), bridge::kUsage);
    return 2;
  }
  // Descriptors 0-2 stay taken, so no caller's socket lands where the door
  // expects its standard streams.
  int spare = ::open("/dev/null", O_RDWR);
  while (spare >= 0 && spare <= 2) spare = ::open("/dev/null", O_RDWR);
  if (spare > 2) ::close(spare);
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  // With the signals blocked, this is the only way the bridge learns to stop.
  const int stop_fd = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  if (stop_fd < 0) {
    std::perror("pelorin-bridge: signalfd");
    return 1;
  }

  bridge::Bridge b(*options, [](const std::string& line) {
    std::fprintf(stderr, "pelorin-bridge: %s\n", line.c_str());
    std::fflush(stderr);
  });
  if (!b.start(&error)) {
    std::fprintf(stderr, "pelorin-bridge: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "pelorin-bridge: listening on %s:%d for %zu node(s)\n", options->listen.host.c_str(),
               b.listen_port(), options->nodes.size());
  std::fflush(stderr);
  while (!b.run_once(1000, stop_fd)) {
  }
  b.stop();
  std::fprintf(stderr, "pelorin-bridge: stopped\n");
  return 0;
}
