// No packet when packing fails: a packer that dies on a full disk leaves
// part of an archive and a nonzero exit code, or the pointer file could not
// be written. Neither the caller's download (its sz) nor Auto-Pilot (its
// copy into LOCALDIR) may send that packet, and the pointers stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/fs.h"
#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

namespace fs = std::filesystem;

TEST(PackFailure, NoPacketIsSentAndNoPointerMoves) {
  if (!missing_programs({"sz"}).empty()) GTEST_SKIP() << "needs sz";
  const struct {
    const char* what;
    bool event;            // Auto-Pilot; else the caller's D command
    const char* packer;    // PACK1QWK
    const char* fault;     // PELORIN_TEST_WRITE_FAULT, or ""
  } cases[] = {
      {"D, packer leaves a partial archive", false, "cutzip", ""},
      {"D, pointer file not written", false, "pelzip -a", "0:nospace:MAILBBS.PNT"},
      {"Auto-Pilot, packer leaves a partial archive", true, "cutzip", ""},
      {"Auto-Pilot, pointer file not written", true, "pelzip -a", "0:nospace:MAILBBS.PNT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorHome home;
    MailSetup setup;
    setup.conferences = {{"General"}};
    setup.extra_config = std::string("PACK1QWK=") + c.packer + "\r\n";
    DoorSys door;
    if (c.event) door.com = "COM0:";
    install_mail_home(home, setup, door);
    write_message_base(msgs_dir(home), 1, {{"SYSOP", "ALL", "Old", "Seen."}, {"SYSOP", "ALL", "New", "Not seen."}});
    set_last_read(msgs_dir(home), 1, 1, 1);
    home.write_home("USERS.PEL", caller_record("JOHN CALLER", {{1, 1}}));
    const std::string users_before = read_file(home.home() + "USERS.PEL");
    // Writes a few bytes of an archive, then fails as zip does on a full disk.
    const std::string bin = home.root() + "bin/";
    write_file(bin + "cutzip", "#!/bin/sh\nprintf 'PK\\003\\004 cut short' > \"$1\"\nexit 12\n");
    fs::permissions(bin + "cutzip", fs::perms::owner_all);
    std::vector<std::pair<std::string, std::string>> env = {{"PATH", bin + ":" + host::env("PATH")}};
    if (c.fault[0]) env.push_back({"PELORIN_TEST_WRITE_FAULT", c.fault});

    if (c.event) {
      auto o = home.door_options({home.door_sys_path(), "EVENT"});
      for (const auto& e : env) o.env.push_back(e);
      auto run = host::testing::run_program_capture(o.argv, "", o.env, home.home(), 60000);
      ASSERT_EQ(run.exit_code, 0) << run.err;
    } else {
      auto s = start_door(home, with_args({home.door_sys_path()}, env));
      ASSERT_TRUE(s->read_until(kPrompt, kWaitMs)) << s->output() << s->stderr_output();
      ASSERT_TRUE(s->send("D;Y\r"));
      ASSERT_TRUE(s->read_until("TEXT36\r\n* Error during Compress", kWaitMs)) << strip_ansi(s->output());
      ASSERT_TRUE(s->read_until(kPrompt, kWaitMs));
      quit_door(*s);
      EXPECT_EQ(s->output().find(kAbortHint), std::string::npos) << "no transfer started";
    }
    EXPECT_NE(read_file(door_log(home)).find("TEXT36"), std::string::npos) << read_file(door_log(home));
    EXPECT_FALSE(file_exists(home.root() + "LOCAL/MAILBBS.QWK")) << "copied";
    EXPECT_FALSE(file_exists(home.home() + "MAILBBS.QWK")) << "kept as sent";
    EXPECT_EQ(read_last_read(msgs_dir(home), 1, 1), 1);
    EXPECT_EQ(read_file(home.home() + "USERS.PEL"), users_before);
  }
}

}  // namespace
}  // namespace tests::mail
