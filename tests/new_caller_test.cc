// A caller new to the door starts a default conference with its ten newest
// messages, or with all of a smaller base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/child_session.h"
#include "tests/support/door_session.h"
#include "tests/support/mail_fixture.h"

namespace tests::mail {
namespace {

// Writes message bases of 1, 10, 11 and 25 messages, each in a fresh home, lets a live door scan
// them through its D command, and compares the subjects in the resulting MESSAGES.DAT with the
// expected range. Both ends of a range are included, so subjects(16, 25) gives ten strings. The
// session runs in lockstep, a prompt awaited before each key is sent, and the scan is read from
// the work directory before Q ends the door.
std::vector<std::string> subjects(int from, int to) {
  std::vector<std::string> s;
  for (int i = from; i <= to; ++i) s.push_back("Subject " + std::to_string(i));
  return s;
}

TEST(NewCallerTest, DefaultConferenceGivesTheTenNewestOrAll) {
  const struct {
    int messages;
    // Eleven is the smallest base that loses a message: 11 - 10 + 1 = 2, so "Subject 1" drops out,
    // while ten are still taken whole.
    std::vector<std::string> scanned;
  } cases[] = {{1, subjects(1, 1)}, {10, subjects(1, 10)}, {11, subjects(2, 11)}, {25, subjects(16, 25)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.messages) + " messages");
    DoorHome home;
    DoorSys door;
    door.com = "COM0:";  // at the sysop's keyboard: no protocol needed for the scan
    MailSetup setup;
    setup.extra_config = "DEFAULT=1\r\n";
    install_mail_home(home, setup, door);
    std::vector<Message> messages;
    for (int i = 1; i <= c.messages; ++i) messages.push_back({"SYSOP", "ALL", "Subject " + std::to_string(i), "Text."});
    write_message_base(msgs_dir(home), 1, messages);

    host::testing::ChildOptions o = home.door_options({home.door_sys_path()});
    std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_CONSOLE"; });
    o.env.push_back({"TERM", "xterm"});
    o.line = host::testing::ChildOptions::LineKind::kPty;
    host::testing::ChildSession s;
    ASSERT_TRUE(s.start(o)) << s.error();
    ASSERT_TRUE(wait_for_drawn(s, "Command?")) << strip_ansi(s.output());
    size_t mark = s.output().size();
    ASSERT_TRUE(s.send("D\r"));
    ASSERT_TRUE(wait_for_drawn(s, "Download Packet?", mark)) << strip_ansi(s.output());
    // Moves the mark past the output so far; without it the "Command?" drawn at the start could
    // satisfy the next wait before the scan is done.
    mark = s.output().size();
    ASSERT_TRUE(s.send("N\r"));  // the scan stays in the work directory
    ASSERT_TRUE(wait_for_drawn(s, "Command?", mark)) << strip_ansi(s.output());

    std::string problems;
    std::vector<std::string> scanned;
    for (const auto& m : parse_messages_dat(read_file(work_dir(home) + "MESSAGES.DAT"), &problems))
      scanned.push_back(m.subject);
    EXPECT_EQ(problems, "");
    EXPECT_EQ(scanned, c.scanned);
    ASSERT_TRUE(s.send("Q\r"));
    s.read_to_eof(kWaitMs);
    EXPECT_EQ(s.wait_exit(kWaitMs), 0);
  }
}

}  // namespace
}  // namespace tests::mail
