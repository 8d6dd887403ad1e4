// pelorin-bridge's calls: callers come in on a TCP port, each goes to the
// first free node, whose emulator modem the bridge dials; the bytes are
// relayed (telnet toward the caller, plain toward the board) until the
// board's door entry asks for the door in the node's exchange folder, and
// the caller's connection is then the door's line until it ends.
#pragma once
#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/options.h"
#include "host/telnet.h"
#include "host/unique_fd.h"

namespace bridge {

// Where the log lines go (standard error in the program).
using LogSink = std::function<void(const std::string&)>;

// Texts the caller is shown.
inline constexpr char kBusyText[] = "All nodes are busy. Please call again later.\r\n";
inline constexpr char kNoAnswerText[] = "The board does not answer. Please call again later.\r\n";
inline constexpr char kDoorFailedText[] = "\r\nThe door cannot be started now.\r\n";

class Bridge {
 public:
  Bridge(Options options, LogSink log);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Checks every exchange folder and opens the listening port; false with
  // *error set when the bridge cannot serve.
  bool start(std::string* error);
  // The port callers reach (the one the system chose for port 0).
  int listen_port() const { return listen_port_; }

  // Waits up to timeout_ms for the callers, the boards, the doors and
  // wake_fd, and handles what happened; true when wake_fd became readable.
  bool run_once(int timeout_ms, int wake_fd = -1);

  // Ends every call: a running door is asked to stop (SIGTERM) and waited
  // for, DOOR.END is written, both connections are closed.
  void stop();

  size_t call_count() const { return calls_.size(); }
  // A call is in the door on that node (0-based).
  bool in_door(size_t node) const;

 private:
  using Clock = std::chrono::steady_clock;
  // kHandover: the door was asked for and what the board said is still
  // going out to the caller; kClosing: the call is over but for the last
  // bytes to the caller.
  enum class State { kDialing, kRelaying, kHandover, kInDoor, kClosing };
  struct Request {
    std::string drop_file;  // host path
    std::string argument;
    int port = 0;
  };
  struct Call {
    size_t node = 0;
    std::string peer;
    host::UniqueFd caller, board, pidfd;
    State state = State::kDialing;
    host::telnet::Codec codec;
    std::string to_caller, to_board;  // wire bytes not yet sent
    pid_t door = -1;
    Request request;  // while kHandover
    Clock::time_point started, door_started;
    Clock::time_point deadline;  // of kHandover and kClosing
    bool over = false;
    // The board has sent this caller a byte: it answered this call, so a
    // request from now on is this caller's.
    bool board_spoke = false;
    std::string end_reason;  // while kClosing
  };

  void accept_caller();
  void dial(Call& call);
  // The connection to the modem is made, or failed with err (0: ask the socket).
  void dialed(Call& call, int err);
  void relay(Call& call, short caller_events, short board_events);
  // Whether what the caller sends can be taken: both its queues have room.
  static bool caller_readable(const Call& call);
  // A call's descriptors in one poll: where they sit in the poll set, and
  // what the call was doing when the poll began.
  struct Watch {
    Call* call;
    State state;
    size_t caller = SIZE_MAX, board = SIZE_MAX, door = SIZE_MAX;
  };
  // Adds every call's descriptors to fds and lowers *wait_ms to the nearest
  // deadline of a call that is handing over or closing.
  std::vector<Watch> watch_calls(std::vector<pollfd>* fds, int* wait_ms) const;
  // Sends what calls handing over or closing still owe their caller; ends
  // the wait of those done or out of time.
  void finish_pending_sends(const std::vector<Watch>& watches);
  void scan_requests();
  void handle_request(Call& call, const std::string& text);
  void refuse_request(size_t node, Call* call, const std::string& why);
  // Starts the door; empty when it runs, else why it could not.
  std::string start_door(Call& call, const std::string& drop_file, const std::string& argument, int port);
  void door_ended(Call& call, int code);
  int wait_door(Call& call, bool ask_to_stop);
  // Starts the door once the caller has what was queued (or the wait is over).
  void hand_over(Call& call);
  // Closes the board's side; the caller's once what is queued has gone out.
  void end_call(Call& call, const std::string& reason);
  void close_call(Call& call);
  void send_now(int fd, std::string* bytes);
  // Sends what is queued for the caller, waiting until the call's deadline.
  void drain_caller(Call& call);
  std::string node_name(size_t node) const;
  void log(const std::string& line) const { log_(line); }

  Options options_;
  LogSink log_;
  host::UniqueFd listener_;
  int listen_port_ = 0;
  std::vector<std::unique_ptr<Call>> calls_;
  std::vector<Call*> busy_;  // the call on each node, or null
  Clock::time_point next_scan_;  // when the exchange folders are looked at next
};

}  // namespace bridge
