/*
 * Checks the loading of the numbered message table, the names given to its entries and the line
 * reader beneath it. The table tests write a small file, load it and read the entries back through
 * text(). The table is one static object for the whole process, so each test that reads entries
 * first loads its own file. The reader tests call the line functions directly with buffers of a
 * few bytes, so that short lines are enough to show the splitting.
 */
#include "services/text_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "host/file.h"
#include "host/testing/temp_dir.h"
#include "records/text_line.h"
#include "services/report.h"

namespace services {
namespace {

TEST(TextTableTest, EntriesAreTheLinesInOrder) {
  host::testing::TempDir dir;
  std::string file;
  // Two lines more than the table holds: 60 and 61 are left unread.
  for (int i = 0; i < 62; ++i) file += "entry " + std::to_string(i) + "\r\n";
  dir.write("PELTEXT.DAT", file);
  ASSERT_TRUE(load_text_table_from(dir.file("PELTEXT.DAT").c_str()));
  EXPECT_STREQ(text(0), "entry 0");
  EXPECT_STREQ(text(59), "entry 59");
  // Lines past the sixtieth are not kept anywhere.
  EXPECT_STREQ(text(60), "");
  // An index outside the table gives an empty text instead of a read outside the array.
  EXPECT_STREQ(text(-1), "");
}

TEST(TextTableTest, LongLinesSplitAndEmptyLinesCount) {
  host::testing::TempDir dir;
  // The loader's buffer is 79 bytes, 78 characters and the NUL, so these two lines lie on either
  // side of the limit.
  std::string seventy_eight(78, 'a');
  std::string seventy_nine = std::string(78, 'b') + "c";
  dir.write("PELTEXT.DAT", seventy_eight + "\r\n" + seventy_nine + "\r\n\r\nlast without line end");
  ASSERT_TRUE(load_text_table_from(dir.file("PELTEXT.DAT").c_str()));
  // The line end directly after the 78th character is consumed with the line; otherwise entry 1
  // would be empty and the rest would move down by one.
  EXPECT_EQ(std::string(text(0)), seventy_eight);  // 78 characters: one entry
  EXPECT_EQ(std::string(text(1)), std::string(78, 'b'));
  EXPECT_STREQ(text(2), "c");  // the 79th character moves every later entry down
  // Entries are numbered by line, so an empty line takes an entry and must not be skipped.
  EXPECT_STREQ(text(3), "");
  // The end of the file closes the last line as a line end would.
  EXPECT_STREQ(text(4), "last without line end");
  EXPECT_STREQ(text(5), "");
}

TEST(TextTableTest, ReloadForgetsOldEntries) {
  host::testing::TempDir dir;
  dir.write("A.DAT", "one\ntwo\nthree\n");
  dir.write("B.DAT", "uno\n");
  ASSERT_TRUE(load_text_table_from(dir.file("A.DAT").c_str()));
  ASSERT_TRUE(load_text_table_from(dir.file("B.DAT").c_str()));
  EXPECT_STREQ(text(0), "uno");
  // Entry 1 held "two" from A.DAT. A load clears the whole table before it reads, so a shorter
  // file leaves empty entries and not old ones.
  EXPECT_STREQ(text(1), "");
  // The open fails before the table is cleared, so a failed load leaves the earlier entries in
  // place.
  EXPECT_FALSE(load_text_table_from(dir.file("MISSING.DAT").c_str()));
}

// Every name is an entry of the table, and no two names share one.
TEST(TextEntriesTest, NamesAreDistinctEntriesOfTheTable) {
  // The list is kept by hand, so a new name is checked only once it is added here. It has 58 names
  // for 60 entries; an entry without a name is no error.
  const int named[] = {records::kTextSystemFileUnopened,
                       records::kTextConferenceListOrControl,
                       records::kTextNoUserRecord,
                       records::kTextBbsUsersUnopened,
                       records::kTextMessagesNotCreated,
                       records::kTextNoMemory,
                       records::kTextPointerFileNotCreated,
                       records::kTextPointerFileUnopened,
                       records::kTextPacketCopyFailed,
                       records::kTextReplyPacketNotFound,
                       records::kTextReplyCopyFailed,
                       records::kTextLastReadUnopened,
                       records::kTextLastReadUnread,
                       records::kTextBaseFilesUnopened,
                       records::kTextLastReadUnwritten,
                       records::kTextConferenceIndexNotCreated,
                       records::kTextPersonalIndexUnopened,
                       records::kTextMessagesUnopenedToAdd,
                       records::kTextPointerFileNotFound,
                       records::kTextPersonalIndexWriteFailed,
                       records::kTextConferenceIndexWriteFailed,
                       records::kTextReplyMessagesUnopened,
                       records::kTextReplyForOtherBbs,
                       records::kTextNoConferenceTable,
                       records::kTextNoSuchConference,
                       records::kTextBaseUnopenedToPost,
                       records::kTextReplyEndsInMessage,
                       records::kTextConfigUnopened,
                       records::kTextUsersPelNotCreated,
                       records::kTextUsersPelUnopened,
                       records::kTextUsersPelNotSaved,
                       records::kTextCallerNotRecordUser,
                       records::kTextProtocolListUnopened,
                       records::kTextMemoryAskedAndFree,
                       records::kTextNotDoorSys,
                       records::kTextPacketNotMade,
                       records::kTextWorkDirUnusable,
                       records::kTextFileListUnreadable,
                       records::kTextBbsFilesNotLoaded,
                       records::kTextPostingFailed,
                       records::kTextTempDirNotRemoved,
                       records::kTextCarrierLost,
                       records::kTextKeyboardTimeout,
                       records::kTextSysopEndedCall,
                       records::kTextTimeRanOut,
                       records::kTextNewFilesUnavailable,
                       records::kTextLogoffCountdown,
                       records::kTextMinutesUsed,
                       records::kTextPacketWaiting,
                       records::kTextDownloadOrRescan,
                       records::kTextNoProtocol,
                       records::kTextPacketLimitReached,
                       records::kTextTooLittleTime,
                       records::kTextPacketStoredLocally,
                       records::kTextReplyTakenLocally,
                       records::kTextProtocolHeading,
                       records::kTextTransferFailed,
                       records::kTextTransferSucceeded};
  std::set<int> seen;
  for (int n : named) {
    EXPECT_GE(n, 0);
    EXPECT_LT(n, records::kTextCount);
    // insert() reports false when the number is already in the set, so the message appears at the
    // second name of a pair.
    EXPECT_TRUE(seen.insert(n).second) << "entry " << n << " has two names";
  }
}

// The shipped PELTEXT.DAT says at each name what the name says.
TEST(TextEntriesTest, ShippedLinesMatchTheirNames) {
  // Two steps up from services/text_table_test.cc lead to the directory that holds services and
  // data. The path comes from compile time, so the source tree must still be reachable under it
  // when the test runs.
  const std::string shipped =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "PELTEXT.DAT").string();
  ASSERT_TRUE(load_text_table_from(shipped.c_str()));
  // A line added to or removed from the shipped file moves every entry after it. The numbers stay
  // distinct and in range then, so only comparing the texts can show the shift. The %ld marks are
  // compared as they stand, because text() returns the line unformatted.
  const struct {
    int entry;
    const char* line;
  } cases[] = {
      {records::kTextSystemFileUnopened, "* Unable to open SFSYSTEM.DAT."},
      {records::kTextLastReadUnopened, "* Unable to read the last-read file of conference "},
      {records::kTextConfigUnopened, "* Unable to open the configuration file."},
      {records::kTextMemoryAskedAndFree, "  Memory asked for: %ld, memory free: %ld."},
      {records::kTextPacketNotMade, "* The packet file was not made."},
      {records::kTextCarrierLost, "Carrier lost."},
      {records::kTextNewFilesUnavailable, "* Unable to open SFFAREA.DAT or to create the new-files list."},
      {records::kTextTransferSucceeded, "transferred successfully."},
  };
  for (const auto& c : cases) EXPECT_STREQ(text(c.entry), c.line) << "entry " << c.entry;
}

TEST(ReadTextLineTest, DosTextRules) {
  host::testing::TempDir dir;
  // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
  // and the "a" of "after" is one.
  dir.write("T.TXT", std::string("ab\r\ncd\nlone\rcr\n12345678\r\nxyz\x1a"
                                 "after"));
  host::File f;
  ASSERT_TRUE(f.open(dir.file("T.TXT"), host::OpenMode::kRead));
  // "12345678" fills the buffer exactly, and its CR LF must go with it, or an empty line would
  // come before "xyz".
  char buf[9];  // eight characters
  // "lone\rcr" is read up to its LF and then cut at the first CR, so "cr" is dropped and does not
  // become a line of its own.
  const char* expected[] = {"ab", "cd", "lone", "12345678", "xyz"};
  for (const char* e : expected) {
    ASSERT_TRUE(records::read_text_line(buf, sizeof buf, f)) << e;
    EXPECT_STREQ(buf, e);
  }
  EXPECT_FALSE(records::read_text_line(buf, sizeof buf, f));  // Ctrl-Z ends the file
}

TEST(ReadTextLineTest, SmallBufferSplitsAndWriteAddsCrLf) {
  host::testing::TempDir dir;
  {
    // The inner block ends the writer's lifetime before the file is read back.
    host::File out;
    ASSERT_TRUE(out.open(dir.file("W.TXT"), host::OpenMode::kCreate));
    ASSERT_TRUE(records::write_text_line("123456", out));
    ASSERT_TRUE(records::write_text_line("", out));
  }
  EXPECT_EQ(dir.read("W.TXT"), "123456\r\n\r\n");
  host::File f;
  ASSERT_TRUE(f.open(dir.file("W.TXT"), host::OpenMode::kRead));
  // Room for four characters and the NUL, so "123456" comes back as "1234" and then "56".
  char buf[5];
  ASSERT_TRUE(records::read_text_line(buf, sizeof buf, f));
  EXPECT_STREQ(buf, "1234");
  ASSERT_TRUE(records::read_text_line(buf, sizeof buf, f));
  EXPECT_STREQ(buf, "56");
  // This is the empty line that was written, not a remnant of the split: the CR LF after "56" was
  // consumed with it.
  ASSERT_TRUE(records::read_text_line(buf, sizeof buf, f));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(records::read_text_line(buf, sizeof buf, f));
}

}  // namespace
}  // namespace services
