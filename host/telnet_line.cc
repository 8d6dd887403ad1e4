#include "host/telnet_line.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace host {
namespace {

// Bytes held for a caller who does not read; beyond this the line takes no
// more input (so a flood of requests cannot make answers pile up) and the
// relay takes no more from the program.
constexpr size_t kBackPressure = 16384;
// How long a closing line waits for a caller who takes nothing.
constexpr int kCloseStallMs = 3000;
// After a program ended, how long its last bytes may take to reach a caller
// who reads slowly (each time the caller takes something, the wait restarts).
constexpr int kFinishStallMs = 10000;

using Key = std::tuple<int, int, dev_t, ino_t>;

Key key_of(int in, int out) {
  struct stat st = {};
  ::fstat(in, &st);
  return {in, out, st.st_dev, st.st_ino};
}

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

std::map<Key, std::shared_ptr<TelnetConnection>>& registry() {
  static std::map<Key, std::shared_ptr<TelnetConnection>> r;
  return r;
}

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads what the program's end of the pair has now, up to max bytes,
// without waiting; false at its end of file.
bool read_program(int fd, std::string* into, size_t max) {
  for (size_t got = 0; got < max;) {
    char buf[4096];
    ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) {
      into->append(buf, static_cast<size_t>(r));
      got += static_cast<size_t>(r);
      continue;
    }
    if (r == 0) return false;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
  return true;
}

}  // namespace

std::shared_ptr<TelnetConnection> telnet_connection(int in, int out) {
  std::lock_guard<std::mutex> g(registry_mutex());
  // Keyed by the descriptors and what they are open on, so a new
  // connection on a reused descriptor number starts afresh.
  auto& slot = registry()[key_of(in, out)];
  if (!slot) {
    slot = std::make_shared<TelnetConnection>();
    slot->pending_out = slot->codec.open();
  }
  return slot;
}

TelnetLine::TelnetLine(int in, int out) : raw_(in, out, false), conn_(telnet_connection(in, out)) { flush(); }

TelnetLine::~TelnetLine() { restore(); }

bool TelnetLine::backed_up() const { return conn_->pending_out.size() >= kBackPressure; }

bool TelnetLine::flush() {
  std::string& out = conn_->pending_out;
  size_t sent = 0;
  bool ok = true;
  while (sent < out.size()) {
    int n = raw_.write(reinterpret_cast<const uint8_t*>(out.data() + sent),
                       static_cast<int>(std::min<size_t>(out.size() - sent, 1 << 16)));
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    sent += static_cast<size_t>(n);
  }
  out.erase(0, sent);
  return ok;
}

bool TelnetLine::flush_all(int stall_ms) {
  int64_t last_progress = now_ms();
  for (;;) {
    size_t before = conn_->pending_out.size();
    if (!flush()) return false;
    if (conn_->pending_out.empty()) return true;
    if (conn_->pending_out.size() != before) last_progress = now_ms();
    int64_t left = last_progress + stall_ms - now_ms();
    if (left <= 0) return false;
    struct pollfd p = {raw_.output_fd(), POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 100)));
  }
}

void TelnetLine::restore() {
  if (!conn_->pending_out.empty()) flush_all(kCloseStallMs);
  raw_.restore();
}

int TelnetLine::read(uint8_t* buf, int n) {
  if (n <= 0) return 0;
  std::string& unread = conn_->unread;
  if (!unread.empty()) {
    int k = static_cast<int>(std::min<size_t>(unread.size(), static_cast<size_t>(n)));
    std::copy(unread.begin(), unread.begin() + k, buf);
    unread.erase(0, static_cast<size_t>(k));
    return k;
  }
  if (!flush()) return -1;
  if (backed_up()) return 0;
  int r = raw_.read(buf, n);
  if (r <= 0) return r;
  // Decoding never makes more data bytes than it was given.
  std::string data;
  conn_->codec.decode(buf, static_cast<size_t>(r), telnet::CrRule::kAlways, &data, &conn_->pending_out);
  std::copy(data.begin(), data.end(), buf);
  flush();
  return static_cast<int>(data.size());
}

int TelnetLine::write(const uint8_t* buf, int n) {
  if (!flush()) return -1;
  if (!conn_->pending_out.empty()) return 0;
  if (n <= 0) return 0;
  conn_->codec.encode(buf, static_cast<size_t>(n), &conn_->pending_out);
  flush();
  return n;
}

bool TelnetLine::wait_readable(int timeout_ms) {
  if (!conn_->unread.empty()) return true;
  flush();
  return raw_.wait_readable(timeout_ms);
}

ChildRelay::Pumped TelnetLine::pump(int program_fd, int exit_fd, int timeout_ms) {
  // Input the door had not taken when the program started is the program's.
  if (!conn_->unread.empty()) {
    to_program_ += conn_->unread;
    conn_->unread.clear();
  }
  const bool take_caller = !backed_up() && to_program_.size() < kBackPressure;
  const bool same = raw_.input_fd() == raw_.output_fd();
  struct pollfd p[4] = {};
  p[0] = {raw_.input_fd(), static_cast<short>(take_caller ? POLLIN : 0), 0};
  if (same && !conn_->pending_out.empty()) p[0].events |= POLLOUT;
  p[1] = {program_fd, static_cast<short>((backed_up() ? 0 : POLLIN) | (to_program_.empty() ? 0 : POLLOUT)), 0};
  p[2] = {same ? -1 : raw_.output_fd(), static_cast<short>(conn_->pending_out.empty() ? 0 : POLLOUT), 0};
  p[3] = {exit_fd, POLLIN, 0};
  ::poll(p, 4, timeout_ms);

  if (take_caller && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    uint8_t buf[4096];
    int r = raw_.read(buf, sizeof buf);
    if (r < 0) return Pumped::kCallerGone;
    conn_->codec.decode(buf, static_cast<size_t>(r), telnet::CrRule::kUnlessBinary, &to_program_, &conn_->pending_out);
  }
  if (p[1].revents & (POLLIN | POLLHUP)) {
    std::string from;
    read_program(program_fd, &from, kBackPressure);
    conn_->codec.encode(reinterpret_cast<const uint8_t*>(from.data()), from.size(), &conn_->pending_out);
  }
  if (!to_program_.empty()) {
    ssize_t w = ::send(program_fd, to_program_.data(), to_program_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w > 0) to_program_.erase(0, static_cast<size_t>(w));
  }
  if (!flush()) return Pumped::kCallerGone;
  return (p[3].revents & POLLIN) != 0 ? Pumped::kProgramEnded : Pumped::kGoingOn;
}

void TelnetLine::finish(int program_fd, const std::string& unread) {
  // Everything the program wrote is in its end of the pair by now.
  std::string from;
  read_program(program_fd, &from, SIZE_MAX);
  conn_->codec.encode(reinterpret_cast<const uint8_t*>(from.data()), from.size(), &conn_->pending_out);
  flush_all(kFinishStallMs);
  conn_->unread = unread + to_program_ + conn_->unread;
  to_program_.clear();
}

}  // namespace host
