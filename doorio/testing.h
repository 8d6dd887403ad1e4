// What tests use to drive the I/O layer: the line service without its
// thread, keys on the sysop's keyboard, bytes as if received, and a fresh
// program's state. Only tests include this; the definitions are in the
// layer's own files.
#pragma once
#include <cstdint>

namespace doorio {

// Off: no service thread; the line and the timer are served only from the
// door's own polls and waits, so a test can drive a FakeLine and a FakeClock.
void door_set_service_thread(bool on);
// One pass of the line service: moves bytes between the line and the
// queues and runs the timer ticks that are due.
void door_service();
// A key word that the next local key polls take before the sysop terminal.
void door_push_local_key_for_testing(int key_word);
// Back to the state of a fresh program: session, timer counters, queues,
// normal exit message (the layer must be closed).
void door_reset_for_testing();

// A byte into the receive queue as the line service puts it there, and
// how many the queue holds.
void serial_receive_for_testing(uint8_t byte);
int serial_rx_count();

}  // namespace doorio
