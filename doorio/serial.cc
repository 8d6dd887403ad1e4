// The line driver in software. What a UART interrupt did (taking received
// bytes through the filter into RxQueue, sending bursts from TxQueue) is
// the service pass, run by the service thread and by the door's own waits;
// the main flow changes the queues only under the layer lock.
#include "doorio/serial.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "doorio/doorio.h"
#include "doorio/layer_lock.h"
#include "doorio/layer_state.h"
#include "doorio/timer_hook.h"
#include "host/break_signal.h"
#include "host/clock.h"
#include "host/env.h"
#include "host/fd_line.h"
#include "host/line.h"
#include "host/utf8_line.h"

namespace doorio {
namespace {

constexpr uint8_t kCtrlK = 0x0B;
constexpr uint8_t kCtrlS = 0x13;
constexpr int kServiceIntervalMs = 5;
constexpr int kTickMs = 55;
// A print this long or longer into an empty queue is sent by the sender.
constexpr int kSenderBurstAt = 512;
// A quiet line is waited on this long at most: the carrier's next sample.
constexpr int kLineWaitMs = 9 * kTickMs;
// How often door_settle_input looks whether the line is still talking.
constexpr int kSettleSliceMs = 10;

SerialState& serial_state() { return layer().serial; }
Driver& drv() { return serial_state().driver; }

void publish_rx_locked() { serial_state().rx_waiting.store(drv().rx_count, std::memory_order_release); }
void set_hooks_locked(bool on) {
  drv().hooks_installed = on;
  serial_state().hooks_on.store(on, std::memory_order_release);
}

Service& service() { return serial_state().service; }

void set_rts_locked(bool on) {
  Driver& d = drv();
  if (d.rts != on && d.line) d.line->set_rts(on);
  d.rts = on;
}

void tx_clear_locked() {
  Driver& d = drv();
  d.tx_read = d.tx_write = d.tx_count = 0;
  d.tx_busy = false;
}

// The receive filter, for one byte from the line.
void receive_locked(uint8_t b) {
  Driver& d = drv();
  ++d.rx_arrived;
  timer_reset_idle_locked();
  if (b == kCtrlK) {
    d.abort_flag = true;
    if (d.ctrl_k_check) tx_clear_locked();
    return;
  }
  d.abort_flag = false;
  if (b == kCtrlS) {
    d.xoff_paused = true;
    return;
  }
  if (d.xoff_paused) {  // any byte resumes output and is not delivered
    d.xoff_paused = false;
    return;
  }
  if (d.rts_hold) {
    if (d.rx_count >= kRtsHoldAt) {
      set_rts_locked(false);
      return;
    }
    d.rts_hold = false;
  }
  if (d.rx_count >= kRxDropOldestAt) {
    d.rx_read = (d.rx_read + 1) % kRxQueueSize;
    --d.rx_count;
  }
  d.rx[d.rx_write] = b;
  d.rx_write = (d.rx_write + 1) % kRxQueueSize;
  ++d.rx_count;
  publish_rx_locked();
  if (d.rx_count == kRtsHoldAt) {
    d.rts_hold = true;
    set_rts_locked(false);
    return;
  }
  set_rts_locked(true);
}

int modem_status_locked() {
  Driver& d = drv();
  if (d.line) {
    d.cts = d.line->cts();
    d.dcd = d.line->carrier();
  } else {
    d.cts = true;
    d.dcd = false;
  }
  d.dsr = d.dcd;
  d.tx_stalled = !d.cts;
  if (!d.dcd && d.carrier_watch) return 3;
  return d.cts ? 0 : 1;
}

// CTS before a burst; the carrier has its own watch.
bool clear_to_send_locked() {
  Driver& d = drv();
  d.cts = d.line->cts();
  d.tx_stalled = !d.cts;
  return d.cts;
}

// Sends from TxQueue as far as the line takes it.
void transmit_locked() {
  Driver& d = drv();
  if (!d.line || !d.port_open) return;
  while (!d.xoff_paused && d.tx_count > 0) {
    if (!clear_to_send_locked()) break;  // CTS missing: hold the rest
    int chunk = std::min(d.tx_count, kTxQueueSize - d.tx_read);
    int n = d.line->write(d.tx + d.tx_read, chunk);
    if (n <= 0) break;
    d.tx_read = (d.tx_read + n) % kTxQueueSize;
    d.tx_count -= n;
    if (n < chunk) break;
  }
  d.tx_busy = d.tx_count > 0 && !d.xoff_paused && d.cts;
}

void receive_from_line_locked() {
  Driver& d = drv();
  if (!d.line || !d.port_open) return;
  // With RTS dropped the far end holds its data; bytes are taken only as
  // far as the queue accepts them before the hold.
  while (!d.rts_hold) {
    uint8_t buf[kRxQueueSize];
    int want = std::max(1, kRtsHoldAt - d.rx_count);
    int n = d.line->read(buf, std::min<int>(want, sizeof buf));
    d.line_gone = n < 0;
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) receive_locked(buf[i]);
  }
}

void service_pass_locked() {
  Driver& d = drv();
  if (!d.hooks_installed) return;
  receive_from_line_locked();
  transmit_locked();
  timer_run_due_ticks_locked();
}

// Ends the thread's sleep in wait_line_io. s.mu held.
void signal_waker_locked(Service& s) {
  if (s.polling && !s.signalled) {
    s.waker.signal();
    s.signalled = true;
  }
}

void wake_service() {
  Service& s = service();
  if (!s.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(s.mu);
    s.wake = true;
    signal_waker_locked(s);
  }
  s.cv.notify_one();
}

// What the service thread sleeps on between passes: the line's descriptors
// when the kernel can tell it of everything due (input, hang-up, room for
// queued output); else nothing, and the thread looks again shortly.
struct LineWait {
  bool on_line = false;
  int in = -1, out = -1;
};

LineWait line_wait() {
  std::lock_guard<std::mutex> g(layer_mutex());
  const Driver& d = drv();
  LineWait w;
  // Held input (RTS down) stays readable, and CTS is no descriptor event.
  if (!d.hooks_installed || !d.port_open || !d.line || d.line_gone || d.rts_hold) return w;
  w.in = d.line->input_fd();
  if (w.in < 0) return w;
  if (d.line->output_buffered()) {
    // The line reads no more until its output moves on: wait for room.
    w.in = -1;
    w.out = d.line->output_fd();
    w.on_line = w.out >= 0;
    return w;
  }
  if (d.tx_count > 0 && !d.xoff_paused) {
    if (!d.cts) return w;
    w.out = d.line->output_fd();
    if (w.out < 0) return w;
  }
  w.on_line = true;
  return w;
}

// The thread's sleep after a pass; s.mu held by lk.
void service_sleep(Service& s, std::unique_lock<std::mutex>& lk, const LineWait& w) {
  if (!w.on_line || !s.waker.valid()) {
    s.cv.wait_for(lk, std::chrono::milliseconds(kServiceIntervalMs), [&] { return s.stop || s.wake; });
    s.wake = false;
    return;
  }
  if (s.wake) {
    s.wake = false;
    return;
  }
  s.polling = true;
  lk.unlock();
  host::wait_line_io(w.in, w.out, s.waker.fd(), kLineWaitMs);
  lk.lock();
  s.polling = false;
  if (s.signalled) {
    s.waker.drain();
    s.signalled = false;
  }
  s.wake = false;
}

// The sender's side of flush_due: one wake for every burst.
void schedule_flush() {
  Service& s = service();
  if (!s.thread.joinable()) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> g(s.mu);
    if (!s.flush_due) {
      s.flush_due = true;
      s.wake = true;
      signal_waker_locked(s);
      wake = true;
    }
  }
  if (wake) s.cv.notify_one();
}

void service_loop() {
  Service& s = service();
  std::unique_lock<std::mutex> lk(s.mu);
  while (!s.stop) {
    if (s.flush_due) {
      s.cv.wait_for(lk, std::chrono::milliseconds(kServiceIntervalMs), [&] { return s.stop; });
      s.flush_due = false;
    }
    lk.unlock();
    serial_service();
    const LineWait w = line_wait();
    lk.lock();
    ++s.passes;
    s.passed.notify_all();
    if (s.stop) break;
    service_sleep(s, lk, w);
  }
}

void stop_service();

bool service_sends() { return serial_state().service_running.load(std::memory_order_acquire); }

void start_service() {
  SerialState& serial = serial_state();
  if (!serial.use_thread) return;
  Service& s = serial.service;
  // A program that exits with the layer open still stops the thread first.
  if (!serial.stops_at_exit) {
    std::atexit([] { stop_service(); });
    serial.stops_at_exit = true;
  }
  s.stop = false;
  s.wake = false;
  s.flush_due = false;
  s.thread = std::thread(service_loop);
  serial.service_running.store(true, std::memory_order_release);
}

void stop_service() {
  Service& s = service();
  if (!s.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> g(s.mu);
    s.stop = true;
    signal_waker_locked(s);
  }
  s.cv.notify_one();
  s.thread.join();
  serial_state().service_running.store(false, std::memory_order_release);
}

// Queues one byte; false when the queue is full.
bool queue_byte_locked(uint8_t c) {
  Driver& d = drv();
  if (d.tx_count >= kTxQueueMax) return false;
  d.tx[d.tx_write] = c;
  d.tx_write = (d.tx_write + 1) % kTxQueueSize;
  ++d.tx_count;
  return true;
}

// Drain wait: until TxQueue is empty, the line is gone, or five idle passes
// of r ticks each went by without progress.
void drain_wait(int r) {
  int idle_passes = 0;
  int last_count = -1;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(layer_mutex());
      Driver& d = drv();
      if (session().ending) return;
      if (d.carrier_watch && session().remote_off) return;
      // A line without modem lines that is gone takes nothing more.
      if (d.line && !d.line->has_modem_lines() && !d.line->carrier()) return;
      service_pass_locked();
      if (d.tx_count == 0) {
        d.tx_stalled = false;
        return;
      }
      if (d.tx_count != last_count && d.cts) {
        last_count = d.tx_count;
        idle_passes = 0;
      } else if (++idle_passes >= 5) {
        d.tx_stalled = true;
        return;
      }
    }
    for (int i = 0; i < std::max(1, r) && i < 5 * 18; ++i) {
      host::sleep_ms(kTickMs);
      serial_service();
      std::lock_guard<std::mutex> g(layer_mutex());
      if (drv().tx_count == 0) break;
    }
  }
}

// A Ctrl-K from the caller holds while the file display checks for it.
bool ctrl_k_abort_locked() {
  const Driver& d = drv();
  return d.ctrl_k_check && d.abort_flag;
}

// Nothing is sent in local mode, without the port, or while the abort holds.
bool send_refused_locked() {
  const Driver& d = drv();
  return d.local_mode || !d.port_open || ctrl_k_abort_locked();
}

// How many of left bytes go into a transmit queue holding tx_count now.
size_t tx_bytes_that_fit(int tx_count, size_t left) {
  const size_t room = tx_count < kTxQueueMax ? static_cast<size_t>(kTxQueueMax - tx_count) : 0;
  return std::min(room, left);
}

// Copies n bytes into TxQueue, which has room for them.
void queue_bytes_locked(const uint8_t* p, size_t n) {
  Driver& d = drv();
  for (size_t i = 0; i < n; ++i) {
    d.tx[d.tx_write] = p[i];
    d.tx_write = d.tx_write + 1 == kTxQueueSize ? 0 : d.tx_write + 1;
  }
  d.tx_count += static_cast<int>(n);
}

constexpr size_t kSendRefused = static_cast<size_t>(-1);

// Queues as much of the left bytes at p as fits: their count, or
// kSendRefused when the string stops. A byte that does not fit counts as
// an overflow, as a dropped character does.
size_t queue_string_part(const uint8_t* p, size_t left) {
  std::lock_guard<std::mutex> g(layer_mutex());
  if (send_refused_locked()) return kSendRefused;
  Driver& d = drv();
  const size_t n = tx_bytes_that_fit(d.tx_count, left);
  const bool was_empty = d.tx_count == 0;
  queue_bytes_locked(p, n);
  if (n < left) ++d.overflow_count;
  // Short prints gather for the service thread's next burst (one wake for
  // many). A long one into an empty queue is sent by the sender itself:
  // nothing is queued ahead, so the order holds. Without the thread the
  // door's waits send.
  if (was_empty && service_sends() && d.tx_count >= kSenderBurstAt) transmit_locked();
  return n;
}

// Bytes left in TxQueue after the sender's own burst are the service's.
void wake_service_if_pending() {
  bool pending;
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    pending = drv().tx_count > 0;
  }
  if (pending) schedule_flush();
}

// The caller paused output with Ctrl-S: up to one pass of 200 ms for each
// byte queued, with the key poll (time limit, sysop keys) alive in each.
// False when the string stops: the session ends, or the pause outlasts the
// passes on a line whose carrier is gone (the line counts as stalled).
bool wait_out_pause() {
  for (int i = 0; i < kTxQueueMax; ++i) {
    if (session().ending) return false;
    {
      std::lock_guard<std::mutex> g(layer_mutex());
      if (!drv().xoff_paused || ctrl_k_abort_locked()) return true;
    }
    host::sleep_ms(200);
    door_inkey();
  }
  std::lock_guard<std::mutex> g(layer_mutex());
  if (modem_status_locked() != 3) return true;
  drv().tx_stalled = true;
  session().ending = 1;
  session().remote_off = 1;
  return false;
}

// The transmitter holds (CTS missing, the line slow): one short wait while
// the service sends. False when the string stops: the session ends, the
// keyboard timed out, a Ctrl-K abort, or the carrier is gone (which ends
// the call).
bool wait_for_transmitter() {
  if (session().ending || timer_kbd_timed_out()) return false;
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    if (ctrl_k_abort_locked()) return false;
    if (modem_status_locked() == 3) {
      session().ending = 1;
      session().remote_off = 1;
      return false;
    }
    Driver& d = drv();
    d.overflow_count = 0;
    d.tx_stalled = false;
  }
  // A pass sends what the line takes now; only a line that took nothing is
  // waited on. (A fast line would otherwise wait a whole interval for every
  // queue-full of a long display, such as the scan's markers.)
  serial_service();
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    if (drv().tx_count < kTxQueueMax) return true;
  }
  host::sleep_ms(kServiceIntervalMs);
  return true;
}

// The wait for room in a full TxQueue, the service woken to send from it.
// False when the string stops.
bool wait_for_room() {
  wake_service();
  return serial_xoff_paused() ? wait_out_pause() : wait_for_transmitter();
}

// A Ctrl-K abort outlives the string only while the display checks for it.
void end_send_string(bool queued_any) {
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    Driver& d = drv();
    if (!d.ctrl_k_check) d.abort_flag = false;
  }
  if (queued_any) wake_service_if_pending();
}

void release_line_locked() {
  Driver& d = drv();
  if (d.charset) d.charset->restore();
  d.charset.reset();
  if (d.owned) d.owned->restore();
  d.owned.reset();
  d.line = nullptr;
  d.port_open = false;
}

}  // namespace

std::mutex& layer_mutex() { return layer().lock; }

// The tests' handles (doorio/testing.h).
void door_set_service_thread(bool on) { serial_state().use_thread = on; }
void door_service() { serial_service(); }

bool serial_open(int port, bool local_mode, std::string* error) {
  bool opened = true;
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    Driver& d = drv();
    d.local_mode = local_mode;
    d.line_name.clear();
    if (!local_mode && port >= 1 && port <= 4) {
      host::Env& env = host::env();
      d.line_name = env.com_line_setting(port);
      std::string why;
      d.owned = env.open_com_line(port, &why);
      d.line = d.owned.get();
      if (!d.line) {
        opened = false;
        if (error != nullptr) *error = why;
      }
      if (d.line) {
        d.charset = std::make_unique<host::CharsetLine>(d.line);
        d.charset->set_charset(d.charset_choice);
        d.line = d.charset.get();
        d.line->set_dtr(true);
        d.dtr = true;
        set_rts_locked(true);
        d.carrier_watch = true;
      }
      if (!d.line || !d.line->carrier()) {
        // No carrier: the port stays closed and DTR is dropped.
        session().ending = 1;
        session().remote_off = 1;
        if (d.line) d.line->set_dtr(false);
        d.dtr = false;
        release_line_locked();
      } else {
        d.port_open = true;
        d.dcd = true;
      }
    }
    d.xoff_paused = false;
    d.rts_hold = false;
    d.overflow_count = 0;
    d.abort_flag = false;
    d.carrier_watch = true;
    set_hooks_locked(true);
  }
  timer_install();
  start_service();
  return opened;
}

void serial_close() {
  int r = 0;
  bool drain = false;
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    Driver& d = drv();
    if (d.port_open && !d.local_mode) {
      r = std::max(1, d.tx_count);
      d.carrier_watch = true;
      drain = true;
    }
  }
  if (drain) drain_wait(r);
  stop_service();
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    release_line_locked();
    set_hooks_locked(false);
  }
  timer_remove();
}

bool serial_port_open() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return drv().port_open;
}

bool serial_hooks_installed() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return drv().hooks_installed;
}

void serial_line_fds(int* in, int* out) {
  std::lock_guard<std::mutex> g(layer_mutex());
  const Driver& d = drv();
  *in = d.port_open && d.line ? d.line->input_fd() : -1;
  *out = d.port_open && d.line ? d.line->output_fd() : -1;
}

std::string serial_line_name() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return drv().line_name;
}

void serial_send_char(uint8_t c) {
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    Driver& d = drv();
    if (d.local_mode || !d.port_open) return;
    if (!queue_byte_locked(c)) {
      ++d.overflow_count;
      return;
    }
  }
  schedule_flush();
}

void serial_send_chars(const uint8_t* p, size_t n) {
  bool queued_any = false;
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    Driver& d = drv();
    if (d.local_mode || !d.port_open) return;
    for (size_t i = 0; i < n; ++i) {
      if (queue_byte_locked(p[i])) {
        queued_any = true;
      } else {
        ++d.overflow_count;
      }
    }
  }
  if (queued_any) schedule_flush();
}

void serial_send_string(const char* text) {
  if (!text) return;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  size_t left = std::strlen(text);
  bool queued_any = false;
  while (left > 0) {
    const size_t queued = queue_string_part(p, left);
    if (queued == kSendRefused) break;
    queued_any = queued_any || queued > 0;
    p += queued;
    left -= queued;
    if (left > 0 && !wait_for_room()) break;
  }
  end_send_string(queued_any);
}

bool serial_byte_waiting() { return serial_state().rx_waiting.load(std::memory_order_acquire) > 0; }

uint8_t serial_take_byte() {
  std::lock_guard<std::mutex> g(layer_mutex());
  Driver& d = drv();
  if (d.rx_count == 0) return 0;
  uint8_t b = d.rx[d.rx_read];
  d.rx_read = (d.rx_read + 1) % kRxQueueSize;
  --d.rx_count;
  publish_rx_locked();
  if (d.rts_hold && d.rx_count <= kRtsReleaseAt) {
    d.rts_hold = false;
    set_rts_locked(true);
  }
  return b;
}

void serial_set_ctrl_k_check(bool on) {
  std::lock_guard<std::mutex> g(layer_mutex());
  drv().ctrl_k_check = on;
  if (!on) drv().abort_flag = false;
}

bool serial_abort_flag() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return drv().abort_flag;
}

bool serial_xoff_paused() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return drv().xoff_paused;
}

bool serial_tx_stalled() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return drv().tx_stalled;
}

void serial_clear_stalled_output() {
  std::lock_guard<std::mutex> g(layer_mutex());
  Driver& d = drv();
  if (!d.tx_stalled) return;
  tx_clear_locked();
  d.xoff_paused = false;
}

int serial_modem_status() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return modem_status_locked();
}

SerialStatus serial_status() {
  std::lock_guard<std::mutex> g(layer_mutex());
  const Driver& d = drv();
  return SerialStatus{d.dtr, d.dsr, d.dcd, !d.tx_stalled, d.xoff_paused, d.overflow_count > 0, false};
}

void serial_service() {
  if (!serial_state().hooks_on.load(std::memory_order_acquire)) return;  // the pass would do nothing
  std::lock_guard<std::mutex> g(layer_mutex());
  service_pass_locked();
}

void serial_poll_service() {
  if (!serial_state().service_running.load(std::memory_order_acquire)) serial_service();
}

void serial_idle(int ms) {
  serial_service();
  host::sleep_ms(ms);
}

bool serial_wait_service_pass(int ms) {
  SerialState& serial = serial_state();
  if (!serial.service_running.load(std::memory_order_acquire)) return false;
  Service& s = serial.service;
  std::unique_lock<std::mutex> lk(s.mu);
  const uint64_t seen = s.passes;
  // A byte that came in before the wait began ends it as well.
  s.passed.wait_for(lk, std::chrono::milliseconds(host::real_ms(ms)), [&] {
    return s.passes != seen || s.stop || serial.rx_waiting.load(std::memory_order_acquire) > 0;
  });
  return true;
}

bool serial_carrier_locked() {
  Driver& d = drv();
  if (!d.port_open || !d.line) return true;  // no line to watch
  d.dcd = d.line->carrier();
  d.dsr = d.dcd;
  return d.dcd;
}

void serial_send_bell_locked() {
  Driver& d = drv();
  if (d.local_mode || !d.port_open || !d.line || d.tx_count > 0) return;
  const uint8_t bell = 0x07;
  d.line->write(&bell, 1);
}

bool serial_tx_busy_locked() { return drv().tx_busy; }

// For tests (doorio/testing.h).
void serial_receive_for_testing(uint8_t byte) {
  std::lock_guard<std::mutex> g(layer_mutex());
  receive_locked(byte);
}

int serial_rx_count() {
  std::lock_guard<std::mutex> g(layer_mutex());
  return drv().rx_count;
}

void serial_reset() {
  stop_service();
  host::clear_stop_signal();
  std::lock_guard<std::mutex> g(layer_mutex());
  Driver& d = drv();
  d.owned.reset();
  d = Driver{};
  publish_rx_locked();
  set_hooks_locked(false);
}

void serial_set_charset(host::Charset c) {
  std::lock_guard<std::mutex> g(layer_mutex());
  Driver& d = drv();
  d.charset_choice = c;
  if (d.charset) d.charset->set_charset(c);
}

bool serial_utf8() {
  std::lock_guard<std::mutex> g(layer_mutex());
  const Driver& d = drv();
  return d.charset && d.port_open && d.charset->utf8();
}

void serial_wait_terminal_type(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> g(layer_mutex());
      const Driver& d = drv();
      if (session().ending || !d.port_open || !d.line || !d.line->terminal_type_pending()) return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // The caller's answer comes on the line's own time, not the door's clock.
    serial_service();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left.count(), 10)));
  }
}

// --- Line control ---------------------------------------------------------------

void door_purge_input() {
  std::lock_guard<std::mutex> g(layer_mutex());
  Driver& d = drv();
  d.rx_read = d.rx_write = d.rx_count = 0;
  publish_rx_locked();
  if (d.rts_hold) set_rts_locked(true);
  d.rts_hold = false;
}

void door_settle_input(int quiet_ms, int limit_ms) {
  auto arrived = [] {
    std::lock_guard<std::mutex> g(layer_mutex());
    return drv().rx_arrived;
  };
  serial_service();
  const int64_t start = host::clock().monotonic_ms();
  int64_t quiet_since = start;
  uint64_t seen = arrived();
  for (;;) {
    const int64_t now = host::clock().monotonic_ms();
    const int64_t left = std::min(quiet_since + quiet_ms, start + limit_ms) - now;
    if (left <= 0) break;
    host::sleep_ms(std::min<int64_t>(left, kSettleSliceMs));
    serial_service();
    const uint64_t got = arrived();
    if (got != seen) {
      seen = got;
      quiet_since = host::clock().monotonic_ms();
    }
  }
  door_purge_input();
  // A Ctrl-S or Ctrl-K among the protocol's bytes was not the caller's.
  std::lock_guard<std::mutex> g(layer_mutex());
  drv().xoff_paused = false;
  drv().abort_flag = false;
}

void door_purge_output() {
  std::lock_guard<std::mutex> g(layer_mutex());
  Driver& d = drv();
  d.tx_read = d.tx_write = d.tx_count = 0;
}

int door_output_pending() {
  serial_service();
  std::lock_guard<std::mutex> g(layer_mutex());
  return drv().tx_count;
}

void door_send_modem(const char* text) {
  if (!text) return;
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    Driver& d = drv();
    if (d.local_mode || !d.port_open) return;
    tx_clear_locked();  // queued output is dropped
    d.carrier_watch = false;
  }
  for (const char* p = text; *p; ++p) {
    {
      std::lock_guard<std::mutex> g(layer_mutex());
      Driver& d = drv();
      if (!d.port_open || !d.line) return;
      d.line->write(reinterpret_cast<const uint8_t*>(p), 1);
    }
    // The byte takes its time on the wire: one tick per byte.
    host::sleep_ms(kTickMs);
    serial_service();
  }
}

void door_set_caller_charset(host::Charset c) { serial_set_charset(c); }
bool door_caller_utf8() { return serial_utf8(); }
void door_wait_terminal_type(int ms) { serial_wait_terminal_type(ms); }

void door_hangup() {
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    Driver& d = drv();
    if (!d.port_open || !d.line) return;
    d.line->set_dtr(false);
    d.dtr = false;
    // Without modem lines the drop has closed the line: no modem to wait
    // for, none to send a command to.
    if (!d.line->has_modem_lines()) return;
  }
  door_sleep(2);
  {
    std::lock_guard<std::mutex> g(layer_mutex());
    Driver& d = drv();
    if (!d.port_open || !d.line) return;
    d.line->set_dtr(true);
    d.dtr = true;
    set_rts_locked(true);
  }
  door_sleep(2);
  door_send_modem("ATH1\r");
}

}  // namespace doorio
