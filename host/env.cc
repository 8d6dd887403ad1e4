/*
 * Keeps one process-wide Env pointer, null meaning default_env(), that env() reads on every call;
 * RealEnv forwards to the host functions.
 */
#include "host/env.h"

#include <atomic>

#include "host/clock.h"
#include "host/line.h"
#include "host/process.h"

namespace host {
namespace {

std::atomic<Env*> g_installed{nullptr};

}  // namespace

Clock& RealEnv::clock() { return system_clock(); }

int RealEnv::run_child(const std::vector<std::string>& argv, const ChildStreams& streams, int* err) {
  // Without host:: the name would find this member and call itself.
  return host::run_child(argv, streams, err);
}

std::string RealEnv::com_line_setting(int n) { return host::com_line_setting(n); }

std::unique_ptr<Line> RealEnv::open_com_line(int n, std::string* error) { return host::open_com_line(n, error); }

WriteAllowance RealEnv::write_allowance(std::string_view path, int64_t n) {
  return environment_write_faults().allowance(path, n);
}

RealEnv& default_env() {
  static RealEnv e;
  return e;
}

Env& env() {
  Env* e = g_installed.load(std::memory_order_acquire);
  return e != nullptr ? *e : default_env();
}

// Release pairs with the acquire in env(): a thread that sees e also sees what was written to it
// before.
void set_env(Env* e) { g_installed.store(e, std::memory_order_release); }

ScopedEnv::ScopedEnv(Env* e) : previous_(g_installed.load(std::memory_order_acquire)) { set_env(e); }

// Nested scopes must end in reverse order, or an outdated pointer is put back.
ScopedEnv::~ScopedEnv() { set_env(previous_); }

}  // namespace host
