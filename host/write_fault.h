// Test seam for write faults: file writes that fail as on a full disk, or a
// process that stops itself part-way through a write so that a test can kill
// it there. Every write of host::File (write, write_at, and so write_file and
// everything built on File) asks the installed Env (host/env.h); writes of
// child programs do not. WriteFaults below is the fault-injecting writer
// behind the real Env and the test ones.
//
// A WriteFaults arms one fault at a time. It covers the files whose path (as opened,
// after the case-blind lookup) ends with `path_suffix`, ignoring case, or
// every file when the suffix is empty. Those files share one budget of bytes,
// as files on one disk share its free space; every byte written counts, in
// place or appended. A write that reaches past the budget writes the part
// within it, and then:
//   kNoSpace  the write reports ENOSPC (a short count when some bytes went in,
//             -1 when none did); every later write to a covered file fails
//             the same way until the fault is cleared;
//   kStop     the process sends itself SIGSTOP before writing the rest; the
//             fault is then cleared, so after SIGCONT the write goes on whole.
//
// Unarmed, a write pays one relaxed atomic load.
//
// A program run by a test arms the real Env's fault from its environment at
// its first write: PELORIN_TEST_WRITE_FAULT=<budget>:<nospace|stop>[:<suffix>], for
// example "0:stop:SFMSG01.DAT" (stop before the first byte goes into that
// file) or "4096:nospace" (a disk with 4 KiB free).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace host {

struct WriteFault {
  enum class Action { kNoSpace, kStop };
  std::string path_suffix;  // empty: every file
  int64_t budget = 0;       // bytes the covered files still take
  Action action = Action::kNoSpace;
};

struct WriteAllowance {
  int64_t bytes = 0;  // of the n asked for, the bytes that go in before the fault
  bool stop = false;  // after them: stop (then write the rest), else ENOSPC
};

// One armed fault (or none) and its budget.
class WriteFaults {
 public:
  WriteFaults() = default;
  ~WriteFaults();
  WriteFaults(const WriteFaults&) = delete;
  WriteFaults& operator=(const WriteFaults&) = delete;

  void arm(const WriteFault& fault);
  void clear();
  // Takes n bytes about to be written to path from the budget.
  WriteAllowance allowance(std::string_view path, int64_t n);

 private:
  void set_armed_locked(bool armed);

  std::mutex mutex_;
  WriteFault fault_;  // under mutex_
  bool armed_ = false;
};

// The real Env's: armed from PELORIN_TEST_WRITE_FAULT.
WriteFaults& environment_write_faults();

// Parses the environment form above; false when text is not of that form.
bool parse_write_fault(std::string_view text, WriteFault* fault);

// --- For File ------------------------------------------------------------

// True when a fault of some WriteFaults may be armed (or the environment
// not yet read).
bool write_fault_may_apply();
// The installed Env's allowance for n bytes about to be written to path
// (the environment read first).
WriteAllowance write_fault_allowance(std::string_view path, int64_t n);

}  // namespace host
