// A packet for a caller who asked for new files and bulletins carries
// NEWFILES.DAT and the new bulletins.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "host/testing/file_time.h"
#include "records/text_entries.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/reply_packet.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

namespace fs = std::filesystem;
using host::testing::run_program_capture;

using host::testing::set_mtime;

TEST(NewFilesInPacket, AutoPilotPacketCarriesNewFilesAndBulletins) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  // The lists and bulletins changed after the caller's last packet
  // (12-01-26 10:00), whatever today's date is.
  for (const char* f : {"files/uploads/SFFILES.BBS", "files/sysop/SFFILES.BBS", "files/cdrom/SFFILES.BBS",
                        "bull/BULLET1.BBS", "bull/BULLET2.BBS", "bull/BULLET2.CLR", "bull/BULLET4.BBS"})
    set_mtime(board.dir() + f, 2026, 12, 15);
  std::string user = user_record("Joe Caller");
  user[40] = 1;        // conference 1: all messages
  user[115] = 1;       // bulletin_scan: all
  user[117] = '\xff';  // files_scan: every area
  write_file(board.home() + "USERS.PEL", user);

  auto run = run_program_capture(board.door_options({board.local_door_sys(), "EVENT"}).argv, "", board.env(),
                                 board.home(), 60000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string qwk = board.local_dir() + "SAMPLE.QWK";
  ASSERT_TRUE(file_exists(qwk));
  const std::string unpacked = board.scratch() + "packet/";
  ASSERT_TRUE(unpack_packet(qwk, unpacked));

  // Area 1 only: area 2 is above the caller's level, area 3 left out of
  // scans. The same-day file is listed, older ones are not.
  const std::string indent(33, ' ');
  EXPECT_EQ(read_file(unpacked + "NEWFILES.DAT"),
            "- Pelorin New Files Scan - Since: 12/01/26 -\r\n\r\n"
            "\xfe File Area #1 \"Uploads\"\r\n"
            "QWKREAD.ZIP      , 123 12-01-26\r\n" +
                indent + "An offline mail reader\r\n" + indent +
                "for DOS\r\n"
                "-----\r\n"
                "1 new files found.\r\n");
  // A colour caller gets the .CLR variant; bulletin 4 lies behind the gap.
  EXPECT_EQ(read_file(unpacked + "BLT-1.1"), read_file(board.dir() + "bull/BULLET1.BBS"));
  EXPECT_EQ(read_file(unpacked + "BLT-1.2"), read_file(board.dir() + "bull/BULLET2.CLR"));
  EXPECT_FALSE(file_exists(unpacked + "BLT-1.4"));
  EXPECT_TRUE(file_exists(unpacked + "MESSAGES.DAT"));
}

// With a configuration named on the command line (several nodes), each
// area's list is copied before it is looked at: a list that cannot be
// copied is in the log with its area number.
TEST(NewFilesInPacket, MultiNodeLogsAListThatCannotBeCopied) {
  SampleBoard board;
  ASSERT_TRUE(board.ok());
  fs::remove(board.dir() + "files/uploads/SFFILES.BBS");
  std::string user = user_record("Joe Caller");
  user[40] = 1;        // conference 1: all messages
  user[117] = '\xff';  // files_scan: every area
  write_file(board.home() + "USERS.PEL", user);

  auto run = run_program_capture(board.door_options({board.local_door_sys(), "PELORIN.CNF", "EVENT"}).argv, "",
                                 board.env(), board.home(), 60000);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> log = log_lines(board.callers_log());
  EXPECT_NE(std::find(log.begin(), log.end(), "    " + board.text(records::kTextFileListUnreadable) + "1"), log.end())
      << read_file(board.callers_log());
  const std::string unpacked = board.scratch() + "packet/";
  ASSERT_TRUE(unpack_packet(board.local_dir() + "SAMPLE.QWK", unpacked));
  EXPECT_EQ(read_file(unpacked + "NEWFILES.DAT"),
            "- Pelorin New Files Scan - Since: 12/01/26 -\r\n\r\n-----\r\n0 new files found.\r\n");
}

}  // namespace
}  // namespace tests
