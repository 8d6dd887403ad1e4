/*
 * Exercises transfer_packet from end to end: over a line it runs a protocol program, and in a
 * local session it copies files between WorkDir, HomeDir and a local directory. A test opens a
 * door, puts files in temporary directories, queues any keystrokes and only then makes the call,
 * because the prompts take their answers from the fake line during it. Outcomes are read from the
 * result, the recorded child program, the caller's output, the log and the files. The text table
 * holds "T" plus the entry number, so T59 in an expectation means entry 59. The last test calls
 * check_local_dir directly, without a door.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/screen.h"
#include "host/write_fault.h"
#include "transfer/local_copy.h"
#include "transfer/transfer_test_fixture.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;

class TransferPacketTest : public testing::TransferFixture {
 protected:
  // The doubled percent signs are for snprintf: the stored commands read "sz -q %F%" and "rz -q
  // --dir %D%", whose placeholders the transfer replaces with the packet's path and WorkDir.
  // Protocol tests call this before transfer_packet.
  void use_protocol() {
    std::snprintf(protocol.protocol_name, kProtocolNameSize, "Zmodem");
    std::snprintf(protocol.download_command, kCommandSize, "sz -q %%F%%");
    std::snprintf(protocol.upload_command, kCommandSize, "rz -q --dir %%D%%");
  }
  // The record is a static shared by the whole process. SetUp resets it, so the call count starts
  // at zero for a test but adds up over several transfers inside one.
  testing::SpawnRecord& spawned() { return testing::spawn_record(); }
};

TEST_F(TransferPacketTest, SendRunsTheProtocolOnTheLineInWorkDir) {
  open_door("2400");
  use_protocol();
  work.write("MYBBS.QWK", std::string(100000, 'q'));
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kTransferred);
  ASSERT_EQ(spawned().calls, 1);
  // Three arguments show that %F% became a single argument holding the full packet path. The
  // program is compared by file name only, so the directory it was found in does not matter.
  EXPECT_EQ(spawned().argv.size(), 3u);
  EXPECT_EQ(fs::path(spawned().argv[0]).filename(), "sz");
  EXPECT_EQ(spawned().argv[1], "-q");
  EXPECT_EQ(spawned().argv[2], work.file("MYBBS.QWK"));
  EXPECT_EQ(spawned().streams.working_dir, work.path());
  // seen() also clears the output, so this one exact comparison covers everything the caller got
  // since open_door, including the order of the prompts around the protocol run.
  EXPECT_EQ(seen(),
            "Packet Name: MYBBS.QWK\r\nPacket Size: 100000 bytes\r\n"
            "Transfer Time: 7.3 mins. (approx.)\r\n"
            "  Packet name: MYBBS.QWK\r\nT57 Zmodem\r\nHit <Ctrl-X> to abort..."
            // The door closes (a line end) and opens again (another) around the protocol.
            "\r\n\r\n\r\nMYBBS.QWK T59\r\n");
  EXPECT_EQ(log(), "T59\r\n");
  // A copy of the sent packet stays in HomeDir.
  EXPECT_EQ(home.read("MYBBS.QWK"), work.read("MYBBS.QWK"));
}

TEST_F(TransferPacketTest, NonzeroExitCodeFails) {
  open_door("2400");
  use_protocol();
  // The fake runner returns this value as the child's exit code. It has to be set after SetUp,
  // which replaces the whole record.
  spawned().exit_code = 128;
  EXPECT_EQ(transfer_packet(call(), Direction::kReceive, ".REP"), TransferResult::kFailed);
  ASSERT_EQ(spawned().argv.size(), 4u);
  EXPECT_EQ(fs::path(spawned().argv[0]).filename(), "rz");
  // %D% expands to WorkDir without its final separator, hence the substr that drops the last
  // character of work.path().
  EXPECT_EQ(std::vector<std::string>(spawned().argv.begin() + 1, spawned().argv.end()),
            (std::vector<std::string>{"-q", "--dir", work.path().substr(0, work.path().size() - 1)}));
  std::string out = seen();
  EXPECT_NE(out.find("T58 MYBBS.REP\r\n"), std::string::npos) << out;
  EXPECT_EQ(log(), "T58 MYBBS.REP\r\n");
}

TEST_F(TransferPacketTest, TimeEstimateRefusesWhenMinutesShort) {
  struct Case {
    int32_t size;
    const char* baud;
    int minutes;
    bool runs;
    const char* time_line;
  };
  // The estimate of 7.3 minutes is refused with 6 minutes left but runs with 7, so the fraction
  // does not count against the caller. The 2000-byte packet runs even with 0 minutes left, and for
  // 500 bytes a blank line stands where the estimate would be.
  const Case cases[] = {
      {100000, "2400", 6, false, "Transfer Time: 7.3 mins. (approx.)\r\n"},
      {100000, "2400", 7, true, "Transfer Time: 7.3 mins. (approx.)\r\n"},
      {2000, "2400", 0, true, "Transfer Time: 0.1 mins. (approx.)\r\n"},
      {500, "2400", 0, true, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.minutes) + " minutes");
    open_door(c.baud, c.minutes);
    use_protocol();
    // SetUp runs once for the whole loop, so the count from the previous case must be cleared by
    // hand.
    spawned().calls = 0;
    work.write("MYBBS.QWK", std::string(static_cast<size_t>(c.size), 'q'));
    EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"),
              c.runs ? TransferResult::kTransferred : TransferResult::kNotEnoughTime);
    EXPECT_EQ(spawned().calls, c.runs ? 1 : 0);
    std::string out = seen();
    const std::string head = "Packet Size: " + std::to_string(c.size) + " bytes\r\n";
    size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos) << out;
    // Only as many characters as time_line has are compared, starting right after the size line.
    // For the 500-byte case this proves that a line end follows at once.
    EXPECT_EQ(out.substr(at + head.size(), std::string(c.time_line).size()), c.time_line) << out;
    if (!c.runs) {
      EXPECT_NE(out.find("Insufficient time remaining for transfer.\r\n"), std::string::npos);
    }
    // TearDown closes only a door that is still open at the end, so each case closes its own
    // before the next open_door.
    doorio::door_close();
  }
}

// An incoming packet has no size to estimate from, so a fixed minimum applies: 4 minutes left is
// refused, on a line and locally alike.
TEST_F(TransferPacketTest, ReceiveNeedsFiveMinutesEvenLocally) {
  for (const char* baud : {"2400", "Local"}) {
    open_door(baud, 4);
    use_protocol();
    EXPECT_EQ(transfer_packet(call(), Direction::kReceive, ".REP"), TransferResult::kNotEnoughTime) << baud;
    // Text entry 54 is the one entry the fixture gives a %d, which takes the minutes left. Full
    // equality also shows that no prompt came before the refusal.
    EXPECT_EQ(seen(), "Only 4 minutes left\r\n") << baud;
    doorio::door_close();
  }
  EXPECT_EQ(spawned().calls, 0);
}

TEST_F(TransferPacketTest, MissingPacketGivesSizeZero) {
  open_door("2400");
  use_protocol();
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"),
            TransferResult::kTransferred);  // only the exit code decides
  std::string out = seen();
  // The empty line after the size is the same one a 500-byte packet gets in place of a time
  // estimate.
  EXPECT_NE(out.find("Packet Size: 0 bytes\r\n\r\n"), std::string::npos) << out;
}

// Whatever the protocol draws on the sysop's screen, the caller window
// (rows 1-23) is put back afterwards and redrawn.
int scribbling_spawn(const std::vector<std::string>& argv, const host::ChildStreams& streams, int* err) {
  // Every cell is overwritten, including rows outside the caller window, and then the call is
  // passed on to fake_spawn so that recording and the exit code work as usual.
  for (auto& row : doorio::door_records().screen.cells)
    for (host::Cell& cell : row) cell.ch = 0xB1;
  return testing::fake_spawn(argv, streams, err);
}

TEST_F(TransferPacketTest, ProtocolRunKeepsTheCallerWindow) {
  open_door("2400");
  use_protocol();
  fake_env.set_spawn(scribbling_spawn);
  work.write("MYBBS.QWK", "packet");
  // Cleared beforehand so that a true value afterwards can only come from the transfer itself.
  doorio::door_records().screen.dirty = false;
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kTransferred);
  EXPECT_EQ(spawned().calls, 1);
  // Indexes 0 to 22 are rows 1 to 23 of the screen. Rows below them may keep what the protocol
  // drew and are not checked.
  for (int row = 0; row < 23; ++row)
    for (int col = 0; col < host::kScreenCols; ++col)
      ASSERT_NE(doorio::door_records().screen.cells[row][col].ch, 0xB1) << row << "," << col;
  EXPECT_TRUE(doorio::door_records().screen.dirty);
}

// --- local copies ------------------------------------------------------------

TEST_F(TransferPacketTest, LocalSendToLocalDirOnEnter) {
  open_door("Local");
  work.write("MYBBS.QWK", "packet");
  type("\r");
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kTransferred);
  EXPECT_EQ(local.read("MYBBS.QWK"), "packet");
  // A local session copies the file itself, so no protocol is set up here and no child program may
  // start.
  EXPECT_EQ(spawned().calls, 0);
  std::string out = seen();
  EXPECT_NE(out.find("\r\nPut MYBBS.QWK where [Enter=" + local.path() + ",Del=Abort]? "), std::string::npos) << out;
  EXPECT_NE(out.find("MYBBS.T55\r\n"), std::string::npos) << out;
  EXPECT_EQ(log(), "T55\r\n");
}

TEST_F(TransferPacketTest, LocalSendDelAborts) {
  open_door("Local");
  work.write("MYBBS.QWK", "packet");
  // Del arrives as two bytes, a zero and 'S'. The explicit length is needed because a string built
  // from the literal alone would end at the zero and be empty.
  type(std::string("\0S", 2));
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kCancelled);
  EXPECT_FALSE(fs::exists(local.file("MYBBS.QWK")));
}

TEST_F(TransferPacketTest, LocalSendAsksAgainForMissingDirectory) {
  open_door("Local");
  work.write("MYBBS.QWK", "packet");
  fs::create_directory(local.file("pkts"));
  // Typed answers arrive upper-cased; the directory is found ignoring case.
  type(local.file("nowhere") + "\r" + local.file("pkts") + "\r");
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kTransferred);
  EXPECT_EQ(local.read("pkts/MYBBS.QWK"), "packet");
}

TEST_F(TransferPacketTest, LocalSendOverwriteQuestion) {
  struct Case {
    const char* answer;
    TransferResult result;
    const char* stored;           // file that gets the packet
    const char* expect_existing;  // contents of MYBBS.QWK afterwards
  };
  const Case cases[] = {
      {"\r", TransferResult::kTransferred, "MYBBS.QWK", "packet"},
      {"Y\r", TransferResult::kTransferred, "MYBBS.QWK", "packet"},
      {"N\r", TransferResult::kCancelled, nullptr, "old"},
      {"I\r", TransferResult::kTransferred, "MYBBS.QW0", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A fresh directory for each case keeps a MYBBS.QW0 or an overwritten packet from affecting
    // the next one.
    host::testing::TempDir dest;
    dest.write("MYBBS.QWK", "old");
    open_door("Local");
    work.write("MYBBS.QWK", "packet");
    type(dest.path() + "\r" + c.answer);
    EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), c.result);
    EXPECT_EQ(dest.read("MYBBS.QWK"), c.expect_existing);
    if (c.stored) {
      EXPECT_EQ(dest.read(c.stored), "packet");
    }
    // The typed directory arrives upper-cased and is shown so.
    std::string shown = dest.path();
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string out = seen();
    EXPECT_NE(out.find(shown + "MYBBS.QWK exists. Overwrite? [Y/N/I] "), std::string::npos) << out;
    if (std::string(c.answer) == "I\r") {
      EXPECT_NE(out.find("Successful copy: " + shown + "MYBBS.QW0"), std::string::npos) << out;
    }
    doorio::door_close();
  }
}

TEST_F(TransferPacketTest, EventModeUsesFirstFreeNumberedName) {
  open_door("Local");
  run.event_mode = true;
  work.write("MYBBS.QWK", "new");
  local.write("MYBBS.QWK", "a");
  local.write("MYBBS.QW0", "b");
  // No keys are queued: event mode asks nothing and goes straight to LOCALDIR. With QWK and QW0
  // taken, the packet becomes QW1.
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kTransferred);
  EXPECT_EQ(local.read("MYBBS.QW1"), "new");
  EXPECT_EQ(local.read("MYBBS.QWK"), "a");
  // With every name taken the packet is not stored, and that is no success.
  for (char d = '1'; d <= '9'; ++d) local.write(std::string("MYBBS.QW") + d, "taken");
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kFailed);
}

// A full disk under the copies: nothing is left under a packet's name or a
// temporary one, each failure is shown and logged with its directory and
// the reason, and once there is room the packet takes the first free name.
TEST_F(TransferPacketTest, FullDiskLeavesNoFileAndTakesNoName) {
  for (bool event : {false, true}) {
    SCOPED_TRACE(event ? "event" : "dialog");
    open_door("Local");
    run.event_mode = event;
    // Emptied on each pass so that the exact log comparison below sees only this pass's failures.
    home.write("PEL.LOG", "");
    work.write("MYBBS.QWK", std::string(50000, 'p'));
    local.write("MYBBS.QWK", "earlier");
    // The fault applies to files with the temporary suffix and stays armed for both transfers, so
    // the test's own writes of MYBBS.REP under its real name still succeed.
    fake_env.write_faults().arm({host::kTemporarySuffix, 20000, host::WriteFault::Action::kNoSpace});
    if (!event) type("\rY\r");  // LOCALDIR, and overwrite the earlier packet
    EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kFailed);
    local.write("MYBBS.REP", "reply");
    // The packet goes away so that the MYBBS.QWK expected in the listing below can only be the
    // earlier one in the local directory.
    fs::remove(work.file("MYBBS.QWK"));
    if (!event) type("\r");
    EXPECT_EQ(transfer_packet(call(), Direction::kReceive, ".REP"), TransferResult::kFailed);
    fake_env.write_faults().clear();

    const std::string full = ": No space left on device\r\n";
    // The order shows the sequence of a send: the HomeDir copy is tried first, and its failure
    // does not stop the copy to the local directory. Entry 8 reports a failed send copy and entry
    // 10 a failed receive copy.
    EXPECT_EQ(log(),
              "T8\r\n  " + home.path() + full + "T8\r\n  " + local.path() + full + "T10\r\n  " + work.path() + full);
    EXPECT_NE(seen().find("  " + local.path() + full), std::string::npos);
    std::vector<std::string> names;
    for (const auto& dir : {home.path(), work.path(), local.path()})
      for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison. A
    // leftover temporary file in any of the three directories would show up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DOOR.SYS", "MYBBS.QWK", "MYBBS.REP", "PEL.LOG", "PELTEXT.DAT"}));
    EXPECT_EQ(local.read("MYBBS.QWK"), "earlier");
    fs::remove(local.file("MYBBS.REP"));
    doorio::door_close();
  }
  // Room again: the event's packet takes the first free name, which the
  // failed copy did not use up.
  open_door("Local");
  run.event_mode = true;
  work.write("MYBBS.QWK", "with room again");
  EXPECT_EQ(transfer_packet(call(), Direction::kSend, ".QWK"), TransferResult::kTransferred);
  // The earlier MYBBS.QWK still occupies the plain name here, so QW0 is the first free one.
  // HomeDir has no such file, and its copy keeps the plain name.
  EXPECT_EQ(local.read("MYBBS.QW0"), "with room again");
  EXPECT_EQ(home.read("MYBBS.QWK"), "with room again");
}

TEST_F(TransferPacketTest, LocalReceive) {
  open_door("Local");
  local.write("MYBBS.REP", "reply");
  type("\r");
  EXPECT_EQ(transfer_packet(call(), Direction::kReceive, ".REP"), TransferResult::kTransferred);
  EXPECT_EQ(work.read("MYBBS.REP"), "reply");
  std::string out = seen();
  EXPECT_NE(out.find("\nWhere is MYBBS.REP [Enter=" + local.path() + ",Del=Abort]? "), std::string::npos) << out;
  EXPECT_NE(out.find("MYBBS.T56\r\n"), std::string::npos) << out;

  // Not there: entry 9, or 19 for a pointer file.
  type("\r");
  EXPECT_EQ(transfer_packet(call(), Direction::kReceive, ".PNT"), TransferResult::kFailed);
  EXPECT_NE(seen().find("T19\r\n"), std::string::npos);
  fs::remove(local.file("MYBBS.REP"));
  type("\r");
  EXPECT_EQ(transfer_packet(call(), Direction::kReceive, ".REP"), TransferResult::kFailed);
  EXPECT_NE(seen().find("T9\r\n"), std::string::npos);
}

TEST_F(TransferPacketTest, EventModeReceiveNeverOverwrites) {
  open_door("Local");
  run.event_mode = true;
  local.write("MYBBS.REP", "reply");
  EXPECT_EQ(transfer_packet(call(), Direction::kReceive, ".REP"), TransferResult::kTransferred);
  EXPECT_EQ(work.read("MYBBS.REP"), "reply");
  // The reply received a moment ago still lies in WorkDir. Event mode has nobody to ask about
  // overwriting, so the second receive fails instead of replacing it.
  EXPECT_EQ(transfer_packet(call(), Direction::kReceive, ".REP"), TransferResult::kFailed);  // already in WorkDir
}

// PELORIN_DRIVE_C maps drive C: to the temporary directory, which lets DOS paths be checked
// against real directories. The variable belongs to the whole process and is removed at the end.
TEST_F(TransferPacketTest, CheckLocalDir) {
  ::setenv("PELORIN_DRIVE_C", local.path().c_str(), 1);
  fs::create_directory(local.file("PKTS"));
  struct Case {
    const char* typed;
    int accepted;
    const char* becomes;
  };
  // An accepted directory gets a trailing backslash if it lacks one, so "C:\PKTS" becomes
  // "C:\PKTS\", while a bare "C:" stays as typed. Lower-case "pkts" matches PKTS but keeps its
  // typed case.
  const Case cases[] = {
      {"C:", 1, "C:"},
      {"C:\\", 1, "C:\\"},
      {"C:\\PKTS", 1, "C:\\PKTS\\"},
      {"C:\\pkts\\", 1, "C:\\pkts\\"},
      {"C:\\NOWHERE", 0, nullptr},
      {"C:\\NOWHERE\\", 0, nullptr},
      {"\\", 1, "\\"},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string dir = c.typed;
    EXPECT_EQ(check_local_dir(&dir), c.accepted) << c.typed;
    // For a rejected directory only the return value is checked, not what the string holds
    // afterwards.
    if (c.becomes) {
      EXPECT_EQ(dir, c.becomes) << c.typed;
    }
  }
  // A native path is completed with a forward slash instead of a backslash.
  std::string native = local.file("PKTS");
  EXPECT_EQ(check_local_dir(&native), 1);
  EXPECT_EQ(native, local.file("PKTS") + "/");
  ::unsetenv("PELORIN_DRIVE_C");
}

}  // namespace
}  // namespace transfer
