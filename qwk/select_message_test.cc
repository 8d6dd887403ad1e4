/*
 * Runs message headers through select_message and compares both the choice and the addressee flag
 * with the expected values. Each header is built in memory by record, so no message base is
 * opened. The table pairs one header with one set of rules per row, and rows in which several
 * rules apply fix which of them wins. A separate test changes a length byte by hand, which the
 * table cannot express.
 */
#include "qwk/select_message.h"

#include <gtest/gtest.h>

namespace qwk {
namespace {

// Bits, so a row can combine them: kDeleted | kEcho describes a deleted echo. Choice is a scoped
// enum, so its kPrivate and kDeleted do not clash with these.
enum Flags : unsigned { kPlain = 0, kPrivate = 1, kDeleted = 2, kEcho = 4 };

spitfire::MessageHeaderRecord record(const char* from, const char* to, unsigned flags, const char* mark) {
  spitfire::MessageHeaderRecord h;
  h.from.set(from);
  h.to.set(to);
  h.private_flag = (flags & kPrivate) != 0;
  h.deleted_flag = (flags & kDeleted) != 0;
  h.echo_flag = (flags & kEcho) != 0;
  h.poster_mark.set(mark);
  return h;
}

// to_caller is expected even for a refused message: the row "own to me left out" wants kOwnMessage
// together with true.
struct Case {
  const char* name;
  const char* from;
  const char* to;
  unsigned flags;
  const char* mark;
  int mode;
  bool include_own, sysop, network;
  Choice choice;
  bool to_caller;
};

// The caller is John Doe.
TEST(SelectMessage, Rules) {
  // Deletion wins over the echo rule and over sysop rights. An echo without mark passes before
  // privacy, scan mode and own messages are looked at. A sysop gets past privacy but not past scan
  // mode 2. In mode 3 "ALL USERS" matches through the blank after "ALL", which neither "All" nor
  // "ALLEN" has.
  const Case cases[] = {
      {"public, mode 1", "Bob", "Ann", kPlain, "", 1, true, false, false, Choice::kTaken, false},
      {"to me, any case", "Bob", "JOHN DOE", kPlain, "", 1, true, false, false, Choice::kTaken, true},
      {"deleted never", "Bob", "John Doe", kDeleted, "", 2, true, true, false, Choice::kDeleted, true},
      {"deleted echo never", "Bob", "All", kDeleted | kEcho, "", 1, true, false, true, Choice::kDeleted, false},
      {"private to other", "Bob", "Ann", kPrivate, "", 1, true, false, false, Choice::kPrivate, false},
      {"private to me", "Bob", "john doe", kPrivate, "", 1, true, false, false, Choice::kTaken, true},
      {"private from me", "John Doe", "Ann", kPrivate, "", 1, true, false, false, Choice::kTaken, false},
      {"private, sysop", "Bob", "Ann", kPrivate, "", 1, true, true, false, Choice::kTaken, false},
      {"mode 2 to other", "Bob", "Ann", kPlain, "", 2, true, false, false, Choice::kNotToCaller, false},
      {"mode 2 to me", "Bob", "john DOE", kPlain, "", 2, true, false, false, Choice::kTaken, true},
      {"mode 2 sysop, to other", "Bob", "Ann", kPrivate, "", 2, true, true, false, Choice::kNotToCaller, false},
      {"mode 3 ALL USERS", "Bob", "ALL USERS", kPlain, "", 3, true, false, false, Choice::kTaken, false},
      {"mode 3 all users, private", "Bob", "all users", kPrivate, "", 3, true, false, false, Choice::kTaken, false},
      {"mode 3 ALLEN", "Bob", "ALLEN", kPlain, "", 3, true, false, false, Choice::kNotToCallerOrAll, false},
      {"mode 3 bare All", "Bob", "All", kPlain, "", 3, true, false, false, Choice::kNotToCallerOrAll, false},
      {"mode 3 to me", "Bob", "John Doe", kPlain, "", 3, true, false, false, Choice::kTaken, true},
      {"own left out", "john doe", "Ann", kPlain, "", 1, false, false, false, Choice::kOwnMessage, false},
      {"own to me left out", "John Doe", "John Doe", kPlain, "", 2, false, false, false, Choice::kOwnMessage, true},
      {"own kept", "john doe", "Ann", kPlain, "", 1, true, false, false, Choice::kTaken, false},
      {"echo without mark, mode 2", "Bob", "Ann", kEcho, "", 2, true, false, true, Choice::kTakenEcho, false},
      {"echo without mark, private", "Bob", "Ann", kEcho | kPrivate, "", 1, true, false, true, Choice::kTakenEcho,
       false},
      {"echo without mark, own left out", "John Doe", "All", kEcho, "", 1, false, false, true, Choice::kTakenEcho,
       false},
      {"echo uploaded by me", "Bob", "John Doe", kEcho, "John", 1, true, false, true, Choice::kOwnUpload, true},
      {"echo mark compared as stored", "Bob", "Ann", kEcho, "john doe", 1, true, false, true, Choice::kTaken, false},
      {"echo mark longer than my name", "Bob", "Ann", kEcho, "John Doe Jr", 1, true, false, true, Choice::kTaken,
       false},
      {"echo of someone else, mode 2", "Bob", "Ann", kEcho, "Other", 2, true, false, true, Choice::kNotToCaller, false},
      {"echo flag outside a network conference", "Bob", "Ann", kEcho, "", 2, true, false, false, Choice::kNotToCaller,
       false},
      {"network conference, no echo flag", "Bob", "Ann", kPlain, "", 2, true, false, true, Choice::kNotToCaller, false},
  };
  for (const Case& c : cases) {
    // EXPECT failures do not stop the loop, so the row's name is needed to tell which case failed.
    SCOPED_TRACE(c.name);
    // The values follow the member order of SelectionRules. The last three are all bool, so a
    // swapped pair would still compile.
    const SelectionRules rules{"John Doe", c.mode, c.include_own, c.sysop, c.network};
    const Selection s = select_message(record(c.from, c.to, c.flags, c.mark), rules);
    EXPECT_EQ(s.choice, c.choice);
    EXPECT_EQ(s.to_caller, c.to_caller);
  }
}

// A damaged length byte takes in the zero bytes after a name: the name
// still counts up to its first NUL.
TEST(SelectMessage, NamesEndAtTheirFirstNul) {
  spitfire::MessageHeaderRecord h = record("Bob", "John Doe", kPlain, "");
  // "John Doe" has 8 characters, so a length of 30 takes in the 22 bytes behind it. Mode 2 makes
  // the choice depend on the name matching as well.
  h.to.length = 30;
  const SelectionRules rules{"John Doe", 2, true, false, false};
  const Selection s = select_message(h, rules);
  EXPECT_TRUE(s.to_caller);
  EXPECT_TRUE(s.taken());
}

}  // namespace
}  // namespace qwk
