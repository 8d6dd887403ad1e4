// The line driver: receive and transmit queues, the receive filter (Ctrl-K
// abort, Ctrl-S pause), RTS hold, the drain waits and the service pass that
// moves bytes between host::Line and the queues.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/utf8_line.h"

namespace doorio {

constexpr int kRxQueueSize = 128;
constexpr int kTxQueueSize = 2048;
constexpr int kTxQueueMax = kTxQueueSize - 1;  // the transmit queue holds at most this
constexpr int kRtsHoldAt = 96;                 // receive count that drops RTS
constexpr int kRtsReleaseAt = 64;              // taking down to this raises it again
constexpr int kRxDropOldestAt = 127;           // a byte arriving at this count pushes out the oldest

// Port open (door_open): opens the line of port (1-4) unless in local mode,
// checks carrier (none: ending and remote_off set, port stays closed), then
// installs the timer and starts the service. A line that cannot be opened
// shows as a closed port too; false then, with *error set to the reason.
bool serial_open(int port, bool local_mode, std::string* error = nullptr);
// Port close (door_close): drains, gives the line back, stops the service.
void serial_close();
bool serial_port_open();
bool serial_hooks_installed();
// The descriptors of the caller's line while the port is open, else -1.
void serial_line_fds(int* in, int* out);
// What the line of the last port open was opened on (the device, "stdio",
// "fd:N"); empty in local mode or for a port without a line.
std::string serial_line_name();

// The caller's character set: code page 437, UTF-8, or by the terminal
// type the line reports. Holds until changed, across port openings.
void serial_set_charset(host::Charset c);
// Whether the door's text goes out as UTF-8 now (false without a line).
bool serial_utf8();
// Waits up to ms while the line has asked for the terminal type and has no
// answer yet (the service keeps reading meanwhile).
void serial_wait_terminal_type(int ms);

void serial_send_char(uint8_t c);
// serial_send_char of each of the n bytes at p, queued under one lock with
// one wake of the service for all of them.
void serial_send_chars(const uint8_t* p, size_t n);
// Queues every byte of text, waiting for room while the queue is full.
void serial_send_string(const char* text);
bool serial_byte_waiting();
uint8_t serial_take_byte();

void serial_set_ctrl_k_check(bool on);
bool serial_abort_flag();
bool serial_xoff_paused();
bool serial_tx_stalled();
// door_close step: a stalled transmit side loses its queue and its pause.
void serial_clear_stalled_output();
// Modem-status read: 0 CTS and DCD present, 1 CTS missing, 3 DCD missing
// while the carrier is watched.
int serial_modem_status();

// Status flags shown on the port-status page.
struct SerialStatus {
  bool dtr, dsr, dcd, cts, xoff_paused, tx_overflowed, fifo;
};
SerialStatus serial_status();

// One service pass (line <-> queues, due timer ticks). Takes the lock.
void serial_service();
// The key poll's pass: left to the service thread while it runs.
void serial_poll_service();
// Waits a little for something to happen on the line; keeps the service
// going when there is no service thread.
void serial_idle(int ms);
// With the service thread running: sleeps until its next pass (a byte in,
// the line's state, the carrier's sample) or ms went by; true. False at
// once without the thread.
bool serial_wait_service_pass(int ms);

// Called with the layer lock held (timer hook).
bool serial_carrier_locked();
void serial_send_bell_locked();
bool serial_tx_busy_locked();

// Back to a fresh program's driver: no line, empty queues, no service thread.
void serial_reset();

}  // namespace doorio
