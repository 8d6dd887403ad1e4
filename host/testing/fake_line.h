// An in-memory caller's line for tests.
#pragma once
#include <cstdint>
#include <string>

#include "host/line.h"

namespace host {

// An in-memory line for tests: what the door writes collects in output(),
// input is pushed with feed().
class FakeLine : public Line {
 public:
  int read(uint8_t* buf, int n) override;
  int write(const uint8_t* buf, int n) override;
  bool wait_readable(int) override { return !input_.empty() || hung_up_ || !carrier_; }
  bool carrier() override { return carrier_ && !hung_up_; }
  bool cts() override { return cts_; }
  void set_dtr(bool on) override {
    dtr_ = on;
    if (!on) hung_up_ = true;
  }
  void set_rts(bool on) override { rts_ = on; }
  int input_fd() const override { return -1; }
  int output_fd() const override { return -1; }
  void restore() override {}
  std::string terminal_type() const override { return terminal_type_; }

  void feed(const std::string& bytes) { input_ += bytes; }
  std::string& output() { return output_; }
  void drop_carrier() { carrier_ = false; }
  void set_cts(bool on) { cts_ = on; }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  // Bytes accepted per write call; lets tests fill the transmit queue.
  void set_write_limit(int n) { write_limit_ = n; }
  void set_terminal_type(const std::string& type) { terminal_type_ = type; }

 private:
  std::string input_;
  std::string output_;
  std::string terminal_type_;
  bool carrier_ = true;
  bool cts_ = true;
  bool dtr_ = true;
  bool rts_ = true;
  bool hung_up_ = false;
  int write_limit_ = 1 << 30;
};

}  // namespace host
