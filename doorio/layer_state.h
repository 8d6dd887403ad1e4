// The I/O layer's state, all in one owner: the caller's session, the line
// driver and its service thread, the timer hook, the key polls and the
// answer's words, the open door, the PCBOARD.SYS hold and the local writer.
// What the service thread and the key polls share without the layer lock is
// atomic; the rest is changed under the layer lock or by the main flow only.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "doorio/doorio.h"
#include "doorio/drop_file.h"
#include "doorio/input_state.h"
#include "doorio/serial.h"
#include "host/fd_line.h"
#include "host/file.h"
#include "host/line.h"
#include "host/screen.h"
#include "host/utf8_line.h"

namespace doorio {

constexpr const char* kDefaultNormalExit = "Returning to system, Please wait...      \r\n";

// The line driver: the line, the queues and the flags of the receive filter.
struct Driver {
  host::Line* line = nullptr;         // the open line (port open): charset over the line opened
  std::unique_ptr<host::Line> owned;  // the line when the layer opened it
  std::unique_ptr<host::CharsetLine> charset;
  // The caller's character set; kept across the openings around programs.
  host::Charset charset_choice = host::Charset::kByTerminalType;
  bool port_open = false;
  bool hooks_installed = false;
  bool local_mode = false;
  std::string line_name;

  uint8_t rx[kRxQueueSize] = {};
  int rx_read = 0, rx_write = 0, rx_count = 0;
  uint8_t tx[kTxQueueSize] = {};
  int tx_read = 0, tx_write = 0, tx_count = 0;

  bool xoff_paused = false;
  bool rts_hold = false;
  bool tx_busy = false;
  bool ctrl_k_check = false;
  bool abort_flag = false;
  bool carrier_watch = true;
  bool tx_stalled = false;
  bool line_gone = false;  // the last read found the line hung up
  int overflow_count = 0;
  uint64_t rx_arrived = 0;  // bytes from the line, filtered ones too

  bool dtr = false, dsr = false, dcd = false, cts = true;
  bool rts = true;
};

// The service thread.
struct Service {
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  bool wake = false;
  // The thread sleeps in wait_line_io while polling; waker ends that sleep.
  host::WakeFd waker;
  bool polling = false;
  bool signalled = false;
  // Output is waiting for the thread's next burst, a short wait away, so
  // that many small prints leave in one write.
  bool flush_due = false;
  // The main flow's idle wait ends at the thread's next pass.
  std::condition_variable passed;
  uint64_t passes = 0;
};

struct SerialState {
  Driver driver;
  Service service;
  bool use_thread = true;      // off in tests (doorio/testing.h)
  bool stops_at_exit = false;  // the exit handler that stops the thread is registered
  // Copies of what every key poll asks, written under the layer lock, so a
  // poll with nothing to do takes no lock.
  std::atomic<int> rx_waiting{0};     // driver.rx_count
  std::atomic<bool> hooks_on{false};  // driver.hooks_installed
  std::atomic<bool> service_running{false};
};

// None of these is reset by door_open: the counts run over the whole call.
struct TimerState {
  bool installed = false;
  bool suspended = false;
  bool local_mode = false;
  int64_t last_tick = 0;
  int tick_counter = 0;
  int carrier_divider = 10;
  int carrier_misses = 0;
  int status_seconds = 0;
  int idle_seconds = 0;
  int idle_minutes = 0;
  int warn_minutes = 2;
  int timeout_minutes = 5;
  bool kbd_timed_out = false;
  bool alarm_mute = false;
};

struct TimerHook {
  TimerState counters;
  // The two requests every key poll takes: atomic, so taking none costs no lock.
  std::atomic<bool> status_request{false};
  std::atomic<bool> beep_request{false};
};

// The key polls.
struct KeyPolls {
  int key_source = 0;
  bool unhandled_ext = false;
  bool nul_prefix = false;
  bool showing_file = false;
  std::deque<int> test_keys;  // taken before the sysop terminal (doorio/testing.h)
};

// The last answer and its words.
struct Answer {
  char input_line[kInputLineSize] = {};
  char token[kInputLineSize] = {};
  // The splitter works on its own copy; input_line's first byte is the
  // words-left flag (1) once splitting has begun.
  char split[kInputLineSize] = {};
  size_t pos = 0;
};

// door_open and door_close.
struct Lifecycle {
  bool open = false;
  bool opened_once = false;  // a door_open of this run succeeded
  std::string open_error;
  bool stderr_on_line = false;  // at the last door_open
  std::string normal_exit_message = kDefaultNormalExit;
};

// PCBOARD.SYS, held from door_open to door_close.
struct PcboardHold {
  uint8_t image[kPcboardImageSize] = {};
  // The bytes the file held (at most the image): the write-back writes as
  // many, so a short record is not padded out with zeros.
  size_t image_length = 0;
  host::File file;
};

// The local writer, its console path and the status area.
struct LocalWriter {
  uint8_t attr = 7;
  bool status_area = false;
  // Where the console path stands in an escape sequence, to know which
  // bytes the interpreter writes as characters.
  int esc_state = 0;  // 0 text, 1 after ESC, 2 inside ESC [
  host::AnsiInterpreter ansi{host::screen()};
  int status_page = 1;
};

// The clock texts of the second last asked for.
struct ClockTexts {
  time_t shown = -1;
  char now_text[sizeof DoorSession::now_time] = {};
  char today_text[sizeof DoorSession::today] = {};
};

struct LayerState {
  std::mutex lock;  // layer_mutex()
  DoorSession session;
  SerialState serial;
  TimerHook timer;
  KeyPolls keys;
  Answer answer;
  Lifecycle lifecycle;
  PcboardHold pcboard;
  LocalWriter local;
  ClockTexts clock;
};

// The one state of the layer, for the run.
LayerState& layer();

}  // namespace doorio
