/*
 * Checks the ownership rules of UniqueFd on real pipe descriptors: each test notes the raw
 * numbers, lets owners go, move, release or reset, and asks the kernel which numbers are still
 * open.
 */
#include "host/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace host {
namespace {

// F_GETFD fails on a closed number; since numbers are reused, nothing may open a descriptor
// between the close and this check.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Both ends of a new pipe.
void make_pipe(int* r, int* w) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  *r = p[0];
  *w = p[1];
}

TEST(UniqueFdTest, ClosesWhenItsOwnerGoes) {
  int r, w;
  make_pipe(&r, &w);
  {
    UniqueFd a(r);
    UniqueFd b(w);
    EXPECT_EQ(a.get(), r);
    EXPECT_TRUE(is_open(r));
  }
  EXPECT_FALSE(is_open(r));
  EXPECT_FALSE(is_open(w));
}

TEST(UniqueFdTest, MovingHandsOverTheOneClose) {
  int r, w;
  make_pipe(&r, &w);
  UniqueFd keep(w);
  {
    UniqueFd a(r);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a);  // NOLINT(bugprone-use-after-move): the moved-from owner is the point
    EXPECT_EQ(b.get(), r);
    // Goes through move assignment as well as the constructor; a and b then hold -1, so only c
    // closes r.
    UniqueFd c;
    c = std::move(b);
    EXPECT_EQ(c.get(), r);
    EXPECT_TRUE(is_open(r));
  }
  EXPECT_FALSE(is_open(r));
  EXPECT_TRUE(is_open(w));
}

TEST(UniqueFdTest, ReleaseLeavesTheDescriptorOpen) {
  int r, w;
  make_pipe(&r, &w);
  UniqueFd keep(w);
  {
    UniqueFd a(r);
    EXPECT_EQ(a.release(), r);
    EXPECT_EQ(a.get(), -1);
  }
  EXPECT_TRUE(is_open(r));
  ::close(r);
}

TEST(UniqueFdTest, ResetClosesTheOldOne) {
  int r, w;
  make_pipe(&r, &w);
  UniqueFd a(r);
  a.reset(w);
  EXPECT_FALSE(is_open(r));
  EXPECT_EQ(a.get(), w);
  a.reset(w);  // the same descriptor again stays open
  EXPECT_TRUE(is_open(w));
  a.reset();
  EXPECT_FALSE(is_open(w));
  EXPECT_FALSE(a);
}

}  // namespace
}  // namespace host
