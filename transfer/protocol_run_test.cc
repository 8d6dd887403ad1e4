// Real transfers: lrzsz's sz and rz run by transfer_packet on the caller's
// line, with the other program at the caller's end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/process.h"
#include "host/testing/child_session.h"
#include "services/run_dirs.h"
#include "transfer/transfer_test_fixture.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;

// The one file a transfer left in dir.
std::string only_file(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names.size(), 1u);
  return names.empty() ? std::string("none") : names[0];
}

class ProtocolRunTest : public testing::TransferFixture {
 protected:
  void SetUp() override {
    TransferFixture::SetUp();
    if (host::find_program("sz").empty() || host::find_program("rz").empty()) GTEST_SKIP() << "lrzsz not installed";
    fake_env.set_spawn(nullptr);
    fake_env.set_line(nullptr);
    home.write("PELXFER.DAT", "(Z) Zmodem\r\nsz -b -q %F%\r\nrz -b -q -y -R\r\n");
    settings.protocol_key = 'Z';
    load_protocol();
  }
  void TearDown() override {
    ::unsetenv("PELORIN_COM1");
    TransferFixture::TearDown();
  }

  // The caller's program at the far end of the line, and the door on it.
  void start_caller(const std::vector<std::string>& argv, const std::string& dir) {
    host::testing::ChildOptions o;
    o.argv = argv;
    o.argv[0] = host::find_program(argv[0]);
    o.working_dir = dir;
    ASSERT_TRUE(caller.start(o)) << caller.error();
    ::setenv("PELORIN_COM1", ("fd:" + std::to_string(caller.line_fd())).c_str(), 1);
    open_door("38400");
  }

  host::testing::ChildSession caller;
};

TEST_F(ProtocolRunTest, SendsThePacketWithSz) {
  const std::string packet(70000, 'p');
  work.write("MYBBS.QWK", packet);
  host::testing::TempDir caller_dir;
  start_caller({"rz", "-b", "-q", "-y"}, caller_dir.path());
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kTransferred) << seen();
  EXPECT_EQ(caller.wait_exit(20000), 0) << caller.stderr_output();
  EXPECT_EQ(caller_dir.read(only_file(caller_dir.path())), packet);
}

TEST_F(ProtocolRunTest, ReceivesTheReplyWithRz) {
  host::testing::TempDir caller_dir;
  caller_dir.write("MYBBS.REP", std::string(5000, 'r'));
  start_caller({"sz", "-b", "-q", "MYBBS.REP"}, caller_dir.path());
  EXPECT_EQ(transfer_packet(call(), Direction::kReceive, ".REP"), TransferResult::kTransferred);
  EXPECT_EQ(caller.wait_exit(20000), 0) << caller.stderr_output();
  // rz may change the name's case; the door finds it either way.
  EXPECT_TRUE(services::file_exists(services::work_file(run, "MYBBS.REP")));
  EXPECT_EQ(work.read(only_file(work.path())), std::string(5000, 'r'));
}

}  // namespace
}  // namespace transfer
