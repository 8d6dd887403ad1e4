#include "bridge/bridge.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bridge/exchange.h"
#include "host/fs.h"

extern char** environ;

namespace bridge {
namespace {

// The relay stops reading a side while this much waits for the other.
constexpr size_t kBacklog = 64 * 1024;
// Reading the caller makes telnet answers for the caller too: past this
// much waiting for a caller who takes none, the caller is not read either,
// or the answers would pile up without end. The board alone keeps the
// caller's queue below it.
constexpr size_t kAnswerBacklog = 2 * kBacklog;
// How often the exchange folders are looked at: on a timer, not on every
// wake-up, since relayed traffic wakes the bridge thousands of times a
// second and each look lists every node's folder.
constexpr auto kScanEvery = std::chrono::milliseconds(200);
constexpr int kScanMs = static_cast<int>(kScanEvery.count());
// How long a door asked to stop may take before it is killed.
constexpr int kDoorStopMs = 15000;
// How long the caller's last bytes may take before the door starts or the
// connection is closed.
constexpr auto kHandoverWait = std::chrono::seconds(5);
constexpr auto kClosingWait = std::chrono::seconds(2);

// Asks the caller to turn BINARY off both ways and to stop sending its
// terminal type. Whoever speaks telnet next (the door, or the bridge after
// it) starts from text and offers both afresh; a client that kept them on
// would not answer a second offer, so both ends would disagree on how CR
// and FFh travel, and the door would never learn the caller's terminal.
const std::string kWithdrawOptions = {
    static_cast<char>(host::telnet::kIac), static_cast<char>(host::telnet::kWont),
    static_cast<char>(host::telnet::kOptBinary), static_cast<char>(host::telnet::kIac),
    static_cast<char>(host::telnet::kDont), static_cast<char>(host::telnet::kOptBinary),
    static_cast<char>(host::telnet::kIac), static_cast<char>(host::telnet::kDont),
    static_cast<char>(host::telnet::kOptTtype)};

std::string seconds_since(std::chrono::steady_clock::time_point t) {
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  return buf;
}

std::string address_text(const sockaddr_storage& a) {
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  return a.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

std::string endpoint_text(const Endpoint& e) { return e.host + ":" + e.port; }

int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kNotRun;
}

}  // namespace

Bridge::Bridge(Options options, LogSink log) : options_(std::move(options)), log_(std::move(log)) {
  busy_.assign(options_.nodes.size(), nullptr);
}

Bridge::~Bridge() { stop(); }

bool Bridge::start(std::string* error) {
  for (const Node& n : options_.nodes) {
    std::string wrong = check_exchange_folder(n.exchange_dir);
    if (!wrong.empty()) {
      *error = wrong;
      return false;
    }
  }
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string where = endpoint_text(options_.listen);
  if (int rc = ::getaddrinfo(options_.listen.host.c_str(), options_.listen.port.c_str(), &hints, &found); rc != 0) {
    *error = "cannot listen on " + where + ": " + ::gai_strerror(rc);
    return false;
  }
  int err = 0;
  for (addrinfo* a = found; a != nullptr && !listener_; a = a->ai_next) {
    host::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    const int on = 1;
    if (fd && ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        ::bind(fd.get(), a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd.get(), 16) == 0) {
      listener_ = std::move(fd);
    } else {
      err = errno;
    }
  }
  ::freeaddrinfo(found);
  if (!listener_) {
    *error = "cannot listen on " + where + ": " + host::error_text(err);
    return false;
  }
  sockaddr_storage a = {};
  socklen_t len = sizeof a;
  ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len);
  listen_port_ = ntohs(a.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  return true;
}

bool Bridge::caller_readable(const Call& call) {
  return call.to_board.size() < kBacklog && call.to_caller.size() < kAnswerBacklog;
}

std::string Bridge::node_name(size_t node) const { return "node " + std::to_string(node + 1); }

bool Bridge::in_door(size_t node) const { return busy_[node] != nullptr && busy_[node]->state == State::kInDoor; }

std::vector<Bridge::Watch> Bridge::watch_calls(std::vector<pollfd>* fds, int* wait_ms) const {
  std::vector<Watch> watches;
  for (const auto& c : calls_) {
    Watch w{c.get(), c->state};
    if (c->state == State::kHandover || c->state == State::kClosing) {
      w.caller = fds->size();
      fds->push_back({c->caller.get(), POLLOUT, 0});
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->deadline - Clock::now()).count();
      *wait_ms = std::clamp(static_cast<int>(left) + 1, 0, *wait_ms);
    } else if (c->state == State::kDialing) {
      w.board = fds->size();
      fds->push_back({c->board.get(), POLLOUT, 0});
    } else if (c->state == State::kRelaying) {
      short in = caller_readable(*c) ? POLLIN : 0;
      w.caller = fds->size();
      fds->push_back({c->caller.get(), static_cast<short>(in | (c->to_caller.empty() ? 0 : POLLOUT)), 0});
      in = c->to_caller.size() < kBacklog ? POLLIN : 0;
      w.board = fds->size();
      fds->push_back({c->board.get(), static_cast<short>(in | (c->to_board.empty() ? 0 : POLLOUT)), 0});
    } else if (c->state == State::kInDoor) {
      w.door = fds->size();
      fds->push_back({c->pidfd.get(), POLLIN, 0});
    }
    watches.push_back(w);
  }
  return watches;
}

void Bridge::finish_pending_sends(const std::vector<Watch>& watches) {
  for (const Watch& w : watches) {
    Call& c = *w.call;
    if (c.state == State::kHandover) {
      send_now(c.caller.get(), &c.to_caller);
      if (c.to_caller.empty() || Clock::now() >= c.deadline) hand_over(c);
    } else if (c.state == State::kClosing) {
      send_now(c.caller.get(), &c.to_caller);
      if (c.to_caller.empty() || Clock::now() >= c.deadline) close_call(c);
    }
  }
}

bool Bridge::run_once(int timeout_ms, int wake_fd) {
  std::vector<pollfd> fds;
  fds.push_back({listener_.get(), POLLIN, 0});
  fds.push_back({wake_fd, POLLIN, 0});
  const int64_t to_scan =
      std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next_scan_ - Clock::now()).count() + 1);
  int wait_ms = static_cast<int>(std::min<int64_t>(to_scan, timeout_ms < 0 ? kScanMs : std::min(timeout_ms, kScanMs)));
  const std::vector<Watch> watches = watch_calls(&fds, &wait_ms);
  const int n = ::poll(fds.data(), fds.size(), wait_ms);
  bool woken = false;
  finish_pending_sends(watches);
  if (n > 0) {
    woken = wake_fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0;
    for (const Watch& w : watches) {
      Call& c = *w.call;
      if (c.state != w.state) continue;  // handed over or closed above
      if (c.state == State::kInDoor && fds[w.door].revents != 0) {
        door_ended(c, wait_door(c, false));
      } else if (c.state == State::kDialing && fds[w.board].revents != 0) {
        dialed(c, 0);
      } else if (c.state == State::kRelaying) {
        relay(c, fds[w.caller].revents, fds[w.board].revents);
      }
    }
    if (fds[0].revents & POLLIN) accept_caller();
  }
  if (const auto now = Clock::now(); now >= next_scan_) {
    next_scan_ = now + kScanEvery;
    scan_requests();
  }
  std::erase_if(calls_, [](const std::unique_ptr<Call>& c) { return c->over; });
  return woken;
}

void Bridge::accept_caller() {
  sockaddr_storage a = {};
  socklen_t len = sizeof a;
  // Blocking, as an inetd socket would be: the door gets it as its line,
  // and the bridge itself never waits on it (MSG_DONTWAIT).
  host::UniqueFd fd(::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC));
  if (!fd) return;
  const std::string peer = address_text(a);
  auto free_node = std::find(busy_.begin(), busy_.end(), nullptr);
  if (free_node == busy_.end()) {
    host::telnet::Codec codec;
    std::string out = codec.encode(kBusyText);
    send_now(fd.get(), &out);
    ::shutdown(fd.get(), SHUT_RDWR);
    log("call from " + peer + " refused: every node is busy");
    return;
  }
  auto call = std::make_unique<Call>();
  call->node = static_cast<size_t>(free_node - busy_.begin());
  call->peer = peer;
  call->caller = std::move(fd);
  call->started = Clock::now();
  call->to_caller = call->codec.open();
  *free_node = call.get();
  calls_.push_back(std::move(call));
  dial(*calls_.back());
}

void Bridge::dial(Call& call) {
  const Endpoint& modem = options_.nodes[call.node].modem;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(modem.host.c_str(), modem.port.c_str(), &hints, &found); rc != 0) {
    log(node_name(call.node) + ": modem " + endpoint_text(modem) + ": " + ::gai_strerror(rc));
    call.to_caller += call.codec.encode(kNoAnswerText);
    end_call(call, "the board does not answer");
    return;
  }
  host::UniqueFd fd(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol));
  int err = fd ? 0 : errno;
  if (fd && ::connect(fd.get(), found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) err = errno;
  ::freeaddrinfo(found);
  call.board = std::move(fd);
  if (err != 0) dialed(call, err);
}

void Bridge::dialed(Call& call, int err) {
  if (err == 0) {
    socklen_t len = sizeof err;
    if (::getsockopt(call.board.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  }
  if (err != 0) {
    log(node_name(call.node) + ": the modem port " + endpoint_text(options_.nodes[call.node].modem) +
        " refuses: " + host::error_text(err));
    call.to_caller += call.codec.encode(kNoAnswerText);
    end_call(call, "the board does not answer");
    return;
  }
  call.state = State::kRelaying;
}

void Bridge::relay(Call& call, short caller_events, short board_events) {
  char buf[4096];
  // Each side's bytes are taken as far as they go (up to the backlog), so a
  // side that cannot send on is the only thing that holds the other back.
  if (caller_events & (POLLIN | POLLHUP | POLLERR)) {
    while (caller_readable(call)) {
      const ssize_t r = ::recv(call.caller.get(), buf, sizeof buf, MSG_DONTWAIT);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
        end_call(call, "the caller hung up");
        return;
      }
      if (r < 0) break;
      std::string data;
      call.codec.decode(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(r),
                        host::telnet::CrRule::kUnlessBinary, &data, &call.to_caller);
      call.to_board += data;
      if (static_cast<size_t>(r) < sizeof buf) break;
    }
  }
  if (board_events & (POLLIN | POLLHUP | POLLERR)) {
    while (call.to_caller.size() < kBacklog) {
      const ssize_t r = ::recv(call.board.get(), buf, sizeof buf, MSG_DONTWAIT);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
        end_call(call, "the board hung up");
        return;
      }
      if (r < 0) break;
      call.board_spoke = true;
      call.codec.encode(reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(r), &call.to_caller);
      if (static_cast<size_t>(r) < sizeof buf) break;
    }
  }
  send_now(call.board.get(), &call.to_board);
  send_now(call.caller.get(), &call.to_caller);
}

void Bridge::send_now(int fd, std::string* bytes) {
  while (!bytes->empty()) {
    const ssize_t w = ::send(fd, bytes->data(), bytes->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      // Gone or full: a gone side shows as end of file on its next read.
      if (w < 0 && errno != EAGAIN) bytes->clear();
      return;
    }
    bytes->erase(0, static_cast<size_t>(w));
  }
}

void Bridge::drain_caller(Call& call) {
  send_now(call.caller.get(), &call.to_caller);
  while (!call.to_caller.empty() && Clock::now() < call.deadline) {
    pollfd p = {call.caller.get(), POLLOUT, 0};
    if (::poll(&p, 1, 50) < 0 && errno != EINTR) break;
    if (p.revents & (POLLERR | POLLHUP)) break;
    send_now(call.caller.get(), &call.to_caller);
  }
}

void Bridge::scan_requests() {
  for (size_t node = 0; node < busy_.size(); ++node) {
    Call* call = busy_[node];
    // While the modem is dialled or the door runs, a request waits its turn.
    if (call != nullptr && call->state != State::kRelaying) continue;
    auto text = take_request(options_.nodes[node].exchange_dir);
    if (!text) continue;
    if (call == nullptr) {
      refuse_request(node, nullptr, "a door request with no caller on the node");
    } else if (!call->board_spoke) {
      // Left by the call before (that caller hung up while the board was on
      // its way to the door): its drop file names someone else.
      refuse_request(node, nullptr, "a door request from before the board answered this caller");
    } else {
      handle_request(*call, *text);
    }
  }
}

void Bridge::refuse_request(size_t node, Call* call, const std::string& why) {
  std::string error;
  if (!write_done(options_.nodes[node].exchange_dir, kNotRun, &error)) log(node_name(node) + ": " + error);
  log(node_name(node) + ": door request refused: " + why);
  if (call != nullptr) {
    call->to_caller += call->codec.encode(kDoorFailedText);
    send_now(call->caller.get(), &call->to_caller);
  }
}

void Bridge::handle_request(Call& call, const std::string& text) {
  auto request = parse_request(text);
  if (!request) {
    refuse_request(call.node, &call, "DOOR.REQ names no drop file");
    return;
  }
  std::string why;
  const std::string drop_file = drop_file_host_path(request->drop_file, &why);
  const int port = drop_file.empty() ? 0 : drop_file_port(drop_file, &why);
  if (port == 0) {
    refuse_request(call.node, &call, why);
    return;
  }
  // What the board said before its door entry reaches the caller first;
  // meanwhile the other calls go on.
  call.to_caller += kWithdrawOptions;
  call.request = {drop_file, request->argument, port};
  call.state = State::kHandover;
  call.deadline = Clock::now() + kHandoverWait;
}

void Bridge::hand_over(Call& call) {
  call.state = State::kRelaying;
  // A caller gone meanwhile is the door's lost carrier, as in any call.
  call.to_caller.clear();
  const std::string why = start_door(call, call.request.drop_file, call.request.argument, call.request.port);
  if (!why.empty()) refuse_request(call.node, &call, why);
}

std::string Bridge::start_door(Call& call, const std::string& drop_file, const std::string& argument, int port) {
  const std::string com = "PELORIN_COM" + std::to_string(port);
  std::vector<std::string> env;
  bool console = false;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view v = *e;
    if (v.starts_with(com + "=")) continue;
    if (v.starts_with("PELORIN_CONSOLE=")) console = true;
    env.emplace_back(v);
  }
  env.push_back(com + "=telnet:fd:" + std::to_string(call.caller.get()));
  // Many doors at once cannot share the bridge's terminal.
  if (!console) env.emplace_back("PELORIN_CONSOLE=none");
  std::vector<std::string> args = {options_.door, drop_file};
  if (!argument.empty()) args.push_back(argument);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string home = options_.home.empty() ? "." : options_.home;

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return "cannot start the door: " + host::error_text(errno);
  const pid_t pid = ::fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
    int err = 0;
    const int null = ::open("/dev/null", O_RDONLY);
    if (::chdir(home.c_str()) != 0 || null < 0 || ::dup2(null, 0) < 0 ||
        ::fcntl(call.caller.get(), F_SETFD, 0) != 0) {
      err = errno;
    } else {
      if (null > 0) ::close(null);
      ::execvpe(argv[0], argv.data(), envp.data());
      err = errno;
    }
    [[maybe_unused]] ssize_t w = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return "cannot start the door: " + host::error_text(errno);
  }
  int err = 0;
  ssize_t r;
  do {
    r = ::read(report[0], &err, sizeof err);
  } while (r < 0 && errno == EINTR);
  ::close(report[0]);
  if (r > 0) {
    ::waitpid(pid, nullptr, 0);
    return "the door " + options_.door + " cannot start in " + home + ": " + host::error_text(err);
  }
  call.door = pid;
  call.pidfd.reset(pidfd_open(pid));
  call.door_started = Clock::now();
  call.state = State::kInDoor;
  if (!call.pidfd) {
    // Without a pidfd the door is waited for at once: nothing else can be
    // served meanwhile, but the call still works.
    door_ended(call, wait_door(call, false));
  }
  return {};
}

int Bridge::wait_door(Call& call, bool ask_to_stop) {
  if (ask_to_stop) {
    ::kill(call.door, SIGTERM);
    pollfd p = {call.pidfd.get(), POLLIN, 0};
    if (call.pidfd && ::poll(&p, 1, kDoorStopMs) == 0) ::kill(call.door, SIGKILL);
  }
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(call.door, &status, 0);
  } while (r < 0 && errno == EINTR);
  call.door = -1;
  call.pidfd.reset();
  return r < 0 ? kNotRun : exit_code(status);
}

void Bridge::door_ended(Call& call, int code) {
  std::string error;
  if (!write_done(options_.nodes[call.node].exchange_dir, code, &error)) log(node_name(call.node) + ": " + error);
  log(node_name(call.node) + ": door for " + call.peer + " ended with code " + std::to_string(code) + " after " +
      seconds_since(call.door_started));
  call.state = State::kRelaying;
  // The door's telnet state went with it: negotiate afresh.
  call.codec = host::telnet::Codec();
  call.to_caller = kWithdrawOptions + call.codec.open();
  send_now(call.caller.get(), &call.to_caller);
}

void Bridge::end_call(Call& call, const std::string& reason) {
  if (call.over || call.state == State::kClosing) return;
  if (call.state == State::kInDoor) door_ended(call, wait_door(call, true));
  if (call.state == State::kHandover) {
    // The door never started: the board still waits for its answer.
    std::string error;
    if (!write_done(options_.nodes[call.node].exchange_dir, kNotRun, &error)) log(node_name(call.node) + ": " + error);
  }
  call.board.reset();
  call.end_reason = reason;
  call.state = State::kClosing;
  call.deadline = Clock::now() + kClosingWait;
  send_now(call.caller.get(), &call.to_caller);
  if (call.to_caller.empty()) close_call(call);
}

void Bridge::close_call(Call& call) {
  if (call.caller) ::shutdown(call.caller.get(), SHUT_RDWR);
  call.caller.reset();
  log("call from " + call.peer + " on " + node_name(call.node) + " ended (" + call.end_reason + ") after " +
      seconds_since(call.started));
  busy_[call.node] = nullptr;
  call.over = true;
}

void Bridge::stop() {
  for (auto& c : calls_) {
    end_call(*c, "the bridge stops");
    if (!c->over) {
      drain_caller(*c);
      close_call(*c);
    }
  }
  calls_.clear();
  listener_.reset();
}

}  // namespace bridge
