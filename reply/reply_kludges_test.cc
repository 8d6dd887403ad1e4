/*
 * Checks which lines at the top of a reply text are taken out as long fields and where the
 * remaining text starts. The table writes line ends as a visible "|" and expands them before
 * parsing. The second test feeds raw bytes that the table's notation cannot express, such as NULs
 * and line ends without their blank.
 */
#include "reply/reply_kludges.h"

#include <gtest/gtest.h>

#include <string>

namespace reply {
namespace {

// A text in its gathered form: every "|" is a line end (01 and a blank).
std::string gathered(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|') {
      out += "\x01 ";
    } else {
      out += c;
    }
  }
  return out;
}

// Keeps a missing key ("-") apart from a key with an empty value ("[]"), which the parser reports
// differently.
std::string shown(const std::optional<std::string_view>& v) { return v ? "[" + std::string(*v) + "]" : "-"; }

TEST(ReplyKludges, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::string to, subject, from;
    std::string rest;  // the text once the kludges are out
  } cases[] = {
      {"no kludges", "Hello|there", "-", "-", "-", "Hello|there"},
      {"empty text", "", "-", "-", "-", ""},
      {"all three",
       "To: Bartholomew Fitzgerald-Smythes|Subject: Forty characters of subject line, here|"
       "From: Someone Else||Body|",
       "[Bartholomew Fitzgerald-Smythes]", "[Forty characters of subject line, here]", "[Someone Else]", "Body|"},
      {"key in any case, blank optional", "sUbJeCt:No blank|TO:  Two blanks||x", "[ Two blanks]", "[No blank]", "-",
       "x"},
      {"kludges up to the end of the text", "To: Somebody|", "[Somebody]", "-", "-", ""},
      {"kludges without a line end", "To: Somebody", "[Somebody]", "-", "-", ""},
      {"empty value", "Subject:||text", "-", "[]", "-", "text"},
      {"a later key replaces an earlier one", "To: A|To: B||t", "[B]", "-", "-", "t"},
      {"a plain line among them keeps everything", "To: A|Hello||t", "-", "-", "-", "To: A|Hello||t"},
      {"To: not at the top is text", "Hi|To: A||t", "-", "-", "-", "Hi|To: A||t"},
      {"empty first line", "|To: A||t", "-", "-", "-", "|To: A||t"},
      {"a key must be whole", "Toby: A||t", "-", "-", "-", "Toby: A||t"},
      {"a leading blank is no key", " To: A||t", "-", "-", "-", " To: A||t"},
      {"only the blank of the line end goes", "To: A| |t", "-", "-", "-", "To: A| |t"},
      {"text after the empty line keeps its own blanks", "To: A||  indented", "[A]", "-", "-", "  indented"},
  };
  for (const Case& c : cases) {
    // A named string, because the parsed values are views into it and are read further down.
    const std::string text = gathered(c.text);
    ReplyKludges k = parse_reply_kludges(text);
    EXPECT_EQ(shown(k.to), c.to) << c.name;
    EXPECT_EQ(shown(k.subject), c.subject) << c.name;
    EXPECT_EQ(shown(k.from), c.from) << c.name;
    // Where the kludges are rejected text_start is 0, so this compares the whole text. For "To:
    // Somebody|" it is 14, the full length, and the rest is empty.
    EXPECT_EQ(text.substr(k.text_start), gathered(c.rest)) << c.name;
  }
}

TEST(ReplyKludges, HostileTexts) {
  // A 64 KB kludge line, NULs inside values, a line end code with no blank.
  const std::string huge = "To: " + std::string(65536, 'x') + "\x01 \x01 " + "body";
  // The value's 65536 characters are one more than 16 bits can count, so a narrowed length would
  // show as 0. The parser does not cut values; prepare_reply does.
  ReplyKludges k = parse_reply_kludges(huge);
  ASSERT_TRUE(k.to);
  EXPECT_EQ(k.to->size(), 65536u);
  EXPECT_EQ(huge.substr(k.text_start), "body");

  // The length 20 is given because construction from the bare literal would stop at the NUL.
  const std::string nuls("Subject: a\0b\x01 \x01 rest", 20);
  k = parse_reply_kludges(nuls);
  ASSERT_TRUE(k.subject);
  EXPECT_EQ(*k.subject, std::string_view("a\0b", 3));
  EXPECT_EQ(nuls.substr(k.text_start), "rest");

  // The blank after a line end is optional: the second 01 directly follows the first and still
  // counts as the empty line.
  const std::string bare = "From: x\x01\x01rest";
  k = parse_reply_kludges(bare);
  ASSERT_TRUE(k.from);
  EXPECT_EQ(bare.substr(k.text_start), "rest");

  // The start may equal the size but not pass it, or substr would throw. "To:" gives 3 of 3 and
  // "To:" with a line end 4 of 4, while the texts that open with a line end give 0.
  for (const char* t : {"\x01", "\x01 ", "To:", "To:\x01", "\x01\x01\x01"}) {
    k = parse_reply_kludges(t);
    EXPECT_LE(k.text_start, std::string_view(t).size()) << t;
  }
}

}  // namespace
}  // namespace reply
