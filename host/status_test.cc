#include "host/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace host {
namespace {

TEST(StatusTest, MessageForEachShape) {
  struct Case {
    Status status;
    std::string message;
  };
  const Case cases[] = {
      {Status(), ""},
      {Status::failed(ENOENT), "No such file or directory"},
      {Status::failed(ENOENT, "/srv/bbs/USERS.PEL"), "/srv/bbs/USERS.PEL: No such file or directory"},
      {Status::failed(EACCES, "PELTEXT.DAT", 28), "PELTEXT.DAT: Permission denied"},
      {Status::failed(0, "", 37), "Success"},
      {Status::failed(ENOSPC, "WORK").with_path("C:\\WORK (/srv/work)"),
       "C:\\WORK (/srv/work): No space left on device"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status.message(), c.message) << c.status.path();
}

TEST(StatusTest, AFailureKeepsWhatFailed) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok.has_entry());

  // A failure the system gave no number for is still a failure.
  const Status none = Status::failed(0);
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(none.error(), 0);

  const Status s = Status::failed(EACCES, "USERS.PEL", 0);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.error(), EACCES);
  EXPECT_EQ(s.path(), "USERS.PEL");
  EXPECT_TRUE(s.has_entry());  // entry 0 is a real entry
  EXPECT_EQ(s.entry(), 0);
  EXPECT_EQ(s.with_entry(30).entry(), 30);
  EXPECT_EQ(s.with_path("X").error(), EACCES);

  errno = ENOTDIR;
  const Status e = Status::from_errno("WORK", 37);
  EXPECT_EQ(e.error(), ENOTDIR);
  EXPECT_EQ(e.path(), "WORK");
  EXPECT_EQ(e.entry(), 37);

  // An operation that kept its own number gives that one; one that kept
  // none falls back on what the last failed call left.
  errno = EISDIR;
  EXPECT_EQ(Status::from_error(ENOSPC, "MESSAGES.DAT", 4).error(), ENOSPC);
  const Status kept_none = Status::from_error(0, "MESSAGES.DAT", 4);
  EXPECT_EQ(kept_none.error(), EISDIR);
  EXPECT_EQ(kept_none.path(), "MESSAGES.DAT");
  EXPECT_EQ(kept_none.entry(), 4);
}

}  // namespace
}  // namespace host
