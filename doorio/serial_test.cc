/*
 * Checks the remote side of the door layer against a fake line and a fake clock: flow control, the
 * receive filter, the transmit queue and modem commands. Input comes from line_.feed() and is read
 * by a later service pass, or goes straight in through serial_receive_for_testing(). Output
 * printed by the door is queued, and service passes hand it to the line as far as its write limit
 * allows, so a limit of 0 keeps it in the queue. The door must be opened before a test starts,
 * which each fixture does in SetUp().
 */
#include "doorio/serial.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "doorio/doorio.h"
#include "doorio/test_fixture.h"
#include "doorio/timer_hook.h"

namespace doorio {
namespace {

using testing::door_sys_lines;
using testing::DoorTest;
using testing::ModemLine;

class SerialTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ASSERT_EQ(open_remote(), OpenResult::kOpened);
    session().color = 0;
    // Takes away what opening the door sent, so that a test compares just its own output.
    sent();
  }
  // Reads the receive queue directly instead of through door_inkey(), so it shows exactly what the
  // receive filter let in.
  std::string take_all() {
    std::string got;
    while (serial_byte_waiting()) got += static_cast<char>(serial_take_byte());
    return got;
  }
};

// Of 100 bytes the first pass takes 96 and drops RTS, leaving 4 at the far end. Reading down to
// the release mark raises RTS again, and the next pass brings in those 4.
TEST_F(SerialTest, RtsHoldAt96AndReleaseAt64) {
  line_.feed(std::string(100, 'r'));
  door_service();
  EXPECT_EQ(serial_rx_count(), kRtsHoldAt);
  EXPECT_FALSE(line_.rts());
  door_service();  // held: the rest waits at the far end
  EXPECT_EQ(serial_rx_count(), kRtsHoldAt);
  // Stops one byte above the release mark: with 96 held and a mark of 64 this takes 31 and leaves
  // 65, where RTS must still be down.
  for (int i = 0; i < kRtsHoldAt - kRtsReleaseAt - 1; ++i) serial_take_byte();
  EXPECT_EQ(serial_rx_count(), kRtsReleaseAt + 1);
  EXPECT_FALSE(line_.rts());
  serial_take_byte();
  EXPECT_TRUE(line_.rts());
  door_service();
  EXPECT_EQ(serial_rx_count(), kRtsReleaseAt + 4);  // nothing was lost
}

// The bytes bypass the line here, so RTS cannot hold them back and the queue itself has to refuse
// the 97th. The last one kept has i = 95, and 95 % 26 = 17 gives 'r'.
TEST_F(SerialTest, BytesArrivingDuringTheHoldAreDropped) {
  for (int i = 0; i < 96; ++i) serial_receive_for_testing(static_cast<uint8_t>('a' + i % 26));
  EXPECT_EQ(serial_rx_count(), 96);
  serial_receive_for_testing('!');
  EXPECT_EQ(serial_rx_count(), 96);
  EXPECT_EQ(take_all().back(), 'r');  // the 96th, not the dropped one
}

// A clock whose sleeps let the far end speak: bytes fed to the line at
// set times after the start.
class TalkingClock : public host::FakeClock {
 public:
  // Times count from the construction of the clock, and bursts must be in ascending order, since
  // feeding stops at the first one not yet due.
  struct Burst {
    int64_t at_ms;
    std::string bytes;
  };
  TalkingClock(host::FakeLine* line, std::vector<Burst> bursts) : line_(line), bursts_(std::move(bursts)) {}
  // Time moves first, then all bursts that have come due are fed, so one long sleep can deliver
  // several.
  void sleep_ms(int64_t ms) override {
    FakeClock::sleep_ms(ms);
    const int64_t now = monotonic_ms() - start_;
    while (next_ < bursts_.size() && bursts_[next_].at_ms <= now) line_->feed(bursts_[next_++].bytes);
  }

 private:
  host::FakeLine* line_;
  std::vector<Burst> bursts_;
  size_t next_ = 0;
  int64_t start_ = monotonic_ms();
};

// The wait ends after 200 ms without a byte, or after 1000 ms in all. A last byte at 250 ms gives
// 450, and one at 300 ms gives 500. In the last case no gap reaches 200 ms, so the total limit
// ends the wait.
TEST_F(SerialTest, SettlingWaitsForAQuietLineThenDropsWhatCame) {
  struct Case {
    const char* what;
    std::string before;  // already waiting when the wait begins
    std::vector<TalkingClock::Burst> bursts;
    int64_t min_ms, max_ms;  // how long the wait took
  } cases[] = {
      {"a quiet line", "", {}, 200, 210},
      {"the protocol's tail", "\x18\x18\x18\x08\x08", {}, 200, 210},
      {"bytes until 250 ms", "**", {{100, "OO"}, {250, "\x18"}}, 450, 460},
      {"a Ctrl-S and Ctrl-K count as talk", "", {{150, "\x13"}, {300, "\x0B"}}, 500, 510},
      {"a line that never stops", "", {{100, "x"}, {250, "x"}, {400, "x"}, {550, "x"}, {700, "x"}, {850, "x"},
       {990, "x"}}, 1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    door_purge_input();
    line_.feed(c.before);
    // Built right before the wait, because its burst times start running at construction.
    TalkingClock talking(&line_, c.bursts);
    env_.set_clock(&talking);
    const int64_t start = talking.monotonic_ms();
    door_settle_input(200, 1000);
    const int64_t took = talking.monotonic_ms() - start;
    EXPECT_GE(took, c.min_ms);
    EXPECT_LE(took, c.max_ms);
    EXPECT_EQ(take_all(), "");
    // A key typed once the wait is over reaches the door.
    line_.feed("Q");
    // Had the Ctrl-S of the fourth case left output paused, this Q would be swallowed as the
    // resuming byte.
    door_service();
    EXPECT_EQ(take_all(), "Q");
    EXPECT_FALSE(serial_xoff_paused());
    EXPECT_FALSE(serial_abort_flag());
    // The clock lives for one pass of the loop, so the environment must be given the fixture's
    // clock before it is destroyed.
    env_.set_clock(&clock_);
  }
}

TEST_F(SerialTest, ReceiveFilter) {
  struct Case {
    std::string arrives;
    std::string delivered;
    bool abort;
    bool paused;
  } cases[] = {
      {"abc", "abc", false, false},
      {"\x0B", "", true, false},  // Ctrl-K: the abort flag, not queued
      {"\x0B"
       "a",
       "a", false, false},          // any other byte clears the flag
      {"\x13", "", false, true},    // Ctrl-S pauses
      {"\x13z", "", false, false},  // the next byte resumes and is swallowed
      {"\x13zq", "q", false, false},
      {"\x13\x13"
       "q",
       "", false, false},  // a second Ctrl-S keeps the pause
  };
  for (const Case& c : cases) {
    door_purge_input();
    for (char ch : c.arrives) serial_receive_for_testing(static_cast<uint8_t>(ch));
    // Checking is switched on after the bytes have arrived, so the expected flag shows that a
    // Ctrl-K is noted even while checking is off.
    serial_set_ctrl_k_check(true);
    EXPECT_EQ(take_all(), c.delivered);
    EXPECT_EQ(serial_abort_flag(), c.abort);
    EXPECT_EQ(serial_xoff_paused(), c.paused);
    serial_set_ctrl_k_check(false);
    // A pause left by this case would swallow a byte of the next one. The blank ends it and is
    // itself swallowed.
    if (serial_xoff_paused()) serial_receive_for_testing(' ');
  }
}

TEST_F(SerialTest, CtrlSHoldsOutputUntilAnyByte) {
  line_.feed("\x13");
  door_service();
  door_print("abc");
  EXPECT_EQ(sent(), "");
  EXPECT_EQ(door_output_pending(), 3);
  // The z is read during sent(), which releases the three queued bytes in the same call.
  line_.feed("z");
  EXPECT_EQ(sent(), "abc");
  EXPECT_EQ(door_inkey(), 0);  // the resuming byte is not input
}

// The first Ctrl-K leaves all 6 bytes queued because checking is off. The second empties the
// queue, and switching checking off lifts the abort so that strings are queued again.
TEST_F(SerialTest, CtrlKEmptiesTheQueueOnlyWhileChecking) {
  line_.set_write_limit(0);
  door_print("queued");
  line_.feed("\x0B");
  door_service();
  EXPECT_EQ(door_output_pending(), 6);
  serial_set_ctrl_k_check(true);
  line_.feed("\x0B");
  door_service();
  EXPECT_EQ(door_output_pending(), 0);
  // While the abort holds, strings are not queued.
  door_print("more");
  EXPECT_EQ(door_output_pending(), 0);
  serial_set_ctrl_k_check(false);
  door_print("more");
  EXPECT_EQ(door_output_pending(), 4);
}

// Unlike door_print(), door_putc() does not wait for room: of 2100 bytes 2047 stay queued, and the
// other 53 are dropped and noted in tx_overflowed.
TEST_F(SerialTest, TransmitQueueHoldsAtMost2047) {
  line_.set_write_limit(0);
  for (int i = 0; i < 2100; ++i) door_putc('x');
  EXPECT_EQ(door_output_pending(), kTxQueueMax);
  EXPECT_TRUE(serial_status().tx_overflowed);
  line_.set_write_limit(1 << 30);
  EXPECT_EQ(sent().size(), static_cast<size_t>(kTxQueueMax));
  EXPECT_EQ(door_output_pending(), 0);
}

// The numbers 0 to 999 with their commas make 3890 bytes, more than the queue holds, so
// door_print() must wait for room. Counting text also reveals a lost or repeated piece, which a
// run of one letter would not.
TEST_F(SerialTest, LongStringWaitsForRoomAndArrivesWhole) {
  line_.set_write_limit(100);
  std::string text;
  for (int i = 0; i < 1000; ++i) text += std::to_string(i) + ",";
  door_print(text.c_str());
  while (door_output_pending() > 0) door_service();
  EXPECT_EQ(line_.output(), text);
}

TEST_F(SerialTest, StringThatFillsTheQueueExactlyDoesNotWait) {
  line_.set_write_limit(0);
  // The fake clock advances when something sleeps, so an unchanged time shows that printing did
  // not wait.
  const int64_t before = clock_.monotonic_ms();
  door_print(std::string(kTxQueueMax, 'x').c_str());
  EXPECT_EQ(door_output_pending(), kTxQueueMax);
  EXPECT_FALSE(serial_status().tx_overflowed);
  EXPECT_EQ(clock_.monotonic_ms(), before);
  door_print("y");  // one more byte has no room
  EXPECT_EQ(door_output_pending(), kTxQueueMax);
  EXPECT_EQ(session().ending, 1);  // the keyboard limit ended the wait
}

// A line that takes what it is sent empties a full queue at once: a long
// display waits for no timer, and only a line that takes nothing is waited on.
TEST_F(SerialTest, FullQueueWaitsOnlyForALineThatTakesNothing) {
  const std::string text(3 * kTxQueueMax + 100, 'x');
  const int64_t before = clock_.monotonic_ms();
  door_print(text.c_str());
  EXPECT_EQ(sent(), text);
  EXPECT_EQ(clock_.monotonic_ms(), before);
  line_.set_write_limit(100);  // a slow line still drains a little each pass
  door_print(text.c_str());
  std::string got = sent();
  // The bound of 100 passes turns a queue that stops draining into a failed comparison instead of
  // an endless loop.
  for (int pass = 0; pass < 100 && door_output_pending() > 0; ++pass) got += sent();
  EXPECT_EQ(got + sent(), text);
  EXPECT_EQ(clock_.monotonic_ms(), before);
}

// The abort discards the part already queued as well as the part still waiting for room. An ending
// of 0 shows that the abort, not the keyboard limit, ended the wait.
TEST_F(SerialTest, CtrlKWhileWaitingForRoomDropsTheRestOfTheString) {
  line_.set_write_limit(0);
  serial_set_ctrl_k_check(true);
  line_.feed("\x0B");  // read by the first service pass of the wait
  door_print(std::string(3000, 'x').c_str());
  EXPECT_EQ(door_output_pending(), 0);
  EXPECT_TRUE(serial_abort_flag());
  EXPECT_EQ(session().ending, 0);
  EXPECT_EQ(sent(), "");
}

TEST_F(SerialTest, PauseEndingMidStringDeliversTheWholeString) {
  line_.feed("\x13");
  door_service();
  line_.feed("z");  // read by the key poll of the first pass of the wait
  std::string text;
  // 800 numbers make 3090 bytes, more than the queue holds, which forces the wait that reads the
  // z.
  for (int i = 0; i < 800; ++i) text += std::to_string(i) + ",";
  ASSERT_GT(text.size(), static_cast<size_t>(kTxQueueMax));
  door_print(text.c_str());
  EXPECT_FALSE(serial_xoff_paused());
  EXPECT_EQ(session().ending, 0);
  EXPECT_EQ(sent(), text);
  EXPECT_EQ(door_inkey(), 0);  // the resuming byte is not input
}

// With nothing draining, the wait has to notice the lost carrier, or printing would not return.
TEST_F(SerialTest, FullQueueOnALostLineStopsTheString) {
  line_.set_write_limit(0);
  line_.drop_carrier();
  door_print(std::string(3000, 'x').c_str());
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(session().remote_off, 1);
}

// The carrier stays up here, so the inactivity limit is what ends a wait that the pause would
// otherwise keep going.
TEST_F(SerialTest, PausedForeverGivesUpWhenTheCallEnds) {
  door_set_key_timeout(1, 2);
  line_.feed("\x13");
  door_service();
  door_print(std::string(3000, 'x').c_str());
  EXPECT_EQ(session().ending, 1);
  EXPECT_EQ(session().exit_reason, kExitInactivity);
}

TEST_F(SerialTest, PurgeAndPending) {
  line_.set_write_limit(0);
  door_print("12345");
  EXPECT_EQ(door_output_pending(), 5);
  door_purge_output();
  EXPECT_EQ(door_output_pending(), 0);
  line_.feed(std::string(100, 'i'));
  door_service();
  EXPECT_FALSE(line_.rts());
  // Emptying the queue must also raise RTS, or the far end would stay held with nothing left to
  // read.
  door_purge_input();
  EXPECT_EQ(serial_rx_count(), 0);
  EXPECT_TRUE(line_.rts());
}

// A port outside the range is no error and no lost call: the door opens and runs on, and output is
// discarded instead of piling up in a queue that nothing drains.
TEST_F(SerialTest, PortOutsideOneToFourStaysClosed) {
  door_close();
  door_reset_for_testing();
  door_set_service_thread(false);
  sent();
  auto lines = door_sys_lines();
  lines[0] = "COM5:";
  ASSERT_EQ(open_with(lines), OpenResult::kOpened);
  EXPECT_FALSE(serial_port_open());
  EXPECT_EQ(session().ending, 0);
  door_print("dropped");
  door_putc('x');
  EXPECT_EQ(door_output_pending(), 0);
  EXPECT_EQ(sent(), "");
}

class ModemTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // The line has to be in place before the door opens, and the events of opening are cleared
    // below so that tests see just their own.
    env_.set_line(&modem_);
    ASSERT_EQ(open_remote(), OpenResult::kOpened);
    door_service();
    modem_.events.clear();
  }
  ModemLine modem_;
};

// DTR goes down and up before the command is sent. The least time is 4000 + 275 = 4275 ms, with 5
// * 55 matching the five bytes of the command.
TEST_F(ModemTest, HangupDropsDtrRaisesItAndSendsTheCommand) {
  const int64_t before = clock_.monotonic_ms();
  door_hangup();
  EXPECT_GE(clock_.monotonic_ms() - before, 4000 + 5 * 55);
  std::vector<std::string> expected = {"DTR-", "DTR+", "A", "T", "H", "1", "\r"};
  EXPECT_EQ(modem_.events, expected);
}

TEST_F(ModemTest, ModemCommandDropsQueuedOutput) {
  door_print("lost");  // queued, not yet sent
  door_send_modem("AT\r");
  std::vector<std::string> expected = {"A", "T", "\r"};
  EXPECT_EQ(modem_.events, expected);
  EXPECT_EQ(door_output_pending(), 0);
}

// Neither an event nor a moved clock is allowed, so the delays of a hangup are skipped too.
TEST_F(ModemTest, HangupInLocalModeDoesNothing) {
  door_close();
  door_reset_for_testing();
  door_set_service_thread(false);
  ASSERT_EQ(open_local(), OpenResult::kOpened);
  modem_.events.clear();
  const int64_t before = clock_.monotonic_ms();
  door_hangup();
  EXPECT_EQ(clock_.monotonic_ms(), before);
  EXPECT_TRUE(modem_.events.empty());
}

}  // namespace
}  // namespace doorio
