// The boards sampleboard writes: a small one made by hand and a large
// seeded one.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "tools/sampleboard/board.h"

namespace sampleboard {

namespace {

// Builds in memory the two boards that the writer later puts on disk. Both builders seed one
// Random and pass it by reference through the text makers, so the order of draws is part of the
// result: one draw more or less changes all seeded content after it. Conferences and bases are
// parallel lists joined by index, and the read marks in a base are indexed by user record.
// Changing the length of a word or subject table also changes what a given seed produces.
const char* const kWords[] = {
    "the",    "modem",   "packet",  "reader",   "offline", "mail",       "door",     "sysop",  "board",
    "echo",   "reply",   "message", "network",  "node",    "caller",     "download", "upload", "archive",
    "zip",    "baud",    "carrier", "protocol", "zmodem",  "conference", "thread",   "answer", "question",
    "thanks", "weekend", "meeting", "software", "version", "update",     "hello",    "again",  "today",
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

const char* const kSubjects[] = {
    "Hello all",     "New software",          "Meeting on Friday", "Modem trouble", "Packet reader tips",
    "Weekend plans", "Question about zmodem", "Echo rules",        "Upload ratio",  "Thanks!",
};
constexpr int kSubjectCount = sizeof kSubjects / sizeof kSubjects[0];

// Two bytes, 01 and a blank. The blank also ends the hex escape; a hex digit there would be read
// as part of it.
constexpr char kLineEnd[] = "\x01 ";

// Text of about length bytes: words in lines of at most 70 characters.
std::string words_text(Random& rng, size_t length) {
  // Whole words are added until length is reached, so the result can run over: at most 13 bytes
  // with the longest word here, "conference", a line break before it and the closing line end.
  std::string text;
  text.reserve(length + 80);
  size_t line_length = 0;
  while (text.size() < length) {
    const std::string_view w = kWords[rng.below(kWordCount)];
    // The 1 is the blank that would go before the word. At 60 columns a 9-letter word makes
    // exactly 70 and stays; a 10-letter word starts a new line.
    if (line_length > 0 && line_length + 1 + w.size() > 70) {
      text += kLineEnd;
      line_length = 0;
    }
    if (line_length > 0) {
      text += ' ';
      ++line_length;
    }
    text += w;
    line_length += w.size();
  }
  if (line_length > 0) text += kLineEnd;
  return text;
}

// Text of about length bytes that makes the packet's line wrap work: lines
// of 72 to 82 columns (around the wrap column), runs of 72 to 200
// characters without a blank, empty lines, and double blanks between words.
std::string hard_text(Random& rng, size_t length) {
  static constexpr std::string_view kRunChars = "abcdefghijklmnopqrstuvwxyz0123456789=-_/.:";
  std::string text;
  text.reserve(length + 220);
  while (text.size() < length) {
    // One draw splits the lines: 0-9 an empty line, 10-24 an unbroken run, 25-99 words.
    const uint64_t kind = rng.below(100);
    if (kind < 10) {  // an empty line
      text += kLineEnd;
      continue;
    }
    if (kind < 25) {  // a run without blanks, up to two and a half lines long
      const size_t run = 72 + rng.below(129);
      for (size_t i = 0; i < run; ++i) text += kRunChars[rng.below(kRunChars.size())];
      text += kLineEnd;
      continue;
    }
    // Words to 72-82 columns; a double blank now and then, a blank at the
    // end of some lines.
    const size_t columns = 72 + rng.below(11);
    size_t line_length = 0;
    while (line_length < columns) {
      if (line_length > 0) {
        const size_t blanks = rng.below(100) < 15 ? 2 : 1;
        text.append(blanks, ' ');
        line_length += blanks;
      }
      const std::string_view w = kWords[rng.below(kWordCount)];
      // The inner min keeps the unsigned subtraction from wrapping when the blanks have already
      // passed the target, and the max below still writes one letter, so the gap is followed by
      // text. With columns 72 and line_length 71, a double blank makes 73, take is 0 and one
      // letter is added.
      const size_t take = std::min(w.size(), columns - std::min(columns, line_length));
      text.append(w.substr(0, std::max<size_t>(take, 1)));
      line_length += std::max<size_t>(take, 1);
    }
    if (rng.below(100) < 10) text += ' ';
    text += kLineEnd;
  }
  return text;
}

// Months have 28 days here, so the date is valid in any month. 0 gives 01-01-26, 28 gives
// 02-01-26, and after 336 days the dates start over. Expects i not to be negative.
std::string date_for(int64_t i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-26", static_cast<int>(1 + (i / 28) % 12), static_cast<int>(1 + i % 28));
  return buf;
}

// i counts minutes and wraps after a day; the seconds are derived from it for variety. 65 gives
// 01:05:35.
std::string time_for(int64_t i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>((i / 60) % 24), static_cast<int>(i % 60),
                static_cast<int>((i * 7) % 60));
  return buf;
}

// Date and time follow from the number, without a draw from the generator: number 5 gives 01-06-26
// and 01:05:35. The flags and reply_to keep their defaults for the caller to set.
Message msg(int32_t number, const std::string& from, const std::string& to, const std::string& subject,
            const std::string& text) {
  Message m;
  m.number = number;
  m.from = from;
  m.to = to;
  m.subject = subject;
  m.text = text;
  m.date = date_for(number);
  m.time = time_for(number * 13);
  return m;
}

// The order matters: record 0 is the sysop and record 1 the caller in both boards. The large board
// also draws indexes 0 to 3 from this list, so it needs at least four users.
std::vector<User> standard_users() {
  return {
      {"Sam Sysop", 100, {1, 2}}, {"Joe Caller", 50, {1, 3, 4}}, {"Mary Ann De Witt", 20, {}}, {"Bob Smith", 10, {1}}};
}

}  // namespace

// Messages are placed by hand so that their numbers, flags and reply links are fixed; the seed
// changes just the filler texts and some subjects.
Board small_board(uint64_t seed) {
  Random rng(seed);
  Board b;
  b.users = standard_users();
  b.caller = 1;
  b.sysop_level = 100;
  b.conferences = {
      {"Main Board", 10, 0, 0, 0, "MAIN"},
      {"Sysop Lounge", 100, 0, 0, 0, "SYSOP"},
      {"FidoNet International Echo", 10, 1, 0, 1, "FIDO_INTL"},
      {"Level Fifty Club", 50, 0, 1, 0, "FIFTY"},
      {"Level Twenty Club", 20, 0, 1, 0, "TWENTY"},
      {"Public Forum", 0, 0, 0, 1, "PUBLIC"},
  };
  // Must come before references into a base are taken, since resizing the list would leave them
  // dangling.
  b.bases.resize(b.conferences.size());
  const std::string caller = b.users[1].name;

  // Conference 1: every kind of message the scan and the poster meet.
  auto& m1 = b.bases[0].messages;
  m1.push_back(msg(1, "Sam Sysop", "All", "Welcome to the board", words_text(rng, 200)));
  m1.push_back(msg(2, "Bob Smith", "All", "Hello everyone", words_text(rng, 90)));
  m1.push_back(msg(3, caller, "All", "First post", words_text(rng, 120)));
  {
    Message m = msg(4, "Mary Ann De Witt", caller, "Re: First post", words_text(rng, 150));
    // Names a message number, not an index: this answers the caller's "First post".
    m.reply_to = 3;
    m1.push_back(m);
  }
  {
    Message m = msg(5, "Bob Smith", caller, "Private note", words_text(rng, 80));
    m.priv = 1;
    m1.push_back(m);
  }
  {
    // Private between two other users, in contrast to message 5, which is private but addressed to
    // the caller.
    Message m = msg(6, "Bob Smith", "Mary Ann De Witt", "Secret", words_text(rng, 60));
    m.priv = 1;
    m1.push_back(m);
  }
  {
    Message m = msg(7, "Sam Sysop", "All", "Deleted notice", words_text(rng, 40));
    m.deleted = 1;
    m1.push_back(m);
  }
  {
    Message m = msg(8, "Sam Sysop", caller, "Already fetched", words_text(rng, 70));
    m.received = 1;
    m1.push_back(m);
  }
  m1.push_back(msg(9, "Bob Smith", "ALL USERS", "Meeting", words_text(rng, 100)));
  // The name begins with "All" without being addressed to all.
  m1.push_back(msg(10, "Mary Ann De Witt", "Allen", "Not for all", words_text(rng, 50)));
  // The 100 X's form one run without a blank, longer than the 70 columns of the other lines.
  m1.push_back(msg(11, "Bob Smith", "All", "Long message",
                   words_text(rng, 500) + std::string(100, 'X') + kLineEnd + words_text(rng, 300)));
  {
    Message m = msg(12, caller, "Mary Ann De Witt", "Re: First post", words_text(rng, 60));
    m.reply_to = 4;
    m1.push_back(m);
  }
  // Exactly 254 bytes of text: two full blocks.
  m1.push_back(msg(13, "Sam Sysop", "All", "Two blocks", std::string(254, 'b')));

  // Conference 2 (sysop only), numbered from 1001.
  for (int i = 0; i < 4; ++i) {
    b.bases[1].messages.push_back(
        msg(1001 + i, "Sam Sysop", "All", kSubjects[rng.below(kSubjectCount)], words_text(rng, 100)));
  }

  // Conference 3: a network echo; the poster mark names who uploaded it here.
  const struct {
    const char* from;
    const char* to;
    // Holds the first eight characters of the uploader's name, or is empty when no local user is
    // named.
    const char* mark;
  } echo[] = {
      {"Ann Remote", "All", ""},          {"Joe Caller", "All", "Joe Call"}, {"Carl Faraway", "Joe Caller", ""},
      {"Dee Distant", "All", "Bob Smit"}, {"Ed Overseas", "All", ""},        {"Ann Remote", "Carl Faraway", ""},
  };
  for (int i = 0; i < 6; ++i) {
    Message m = msg(1 + i, echo[i].from, echo[i].to, kSubjects[rng.below(kSubjectCount)], words_text(rng, 80 + 40 * i));
    m.echo = 1;
    m.poster_mark = echo[i].mark;
    if (i == 5) m.reply_to = 1;
    b.bases[2].messages.push_back(m);
  }

  // Conferences 4 and 5: exact-level conferences.
  b.bases[3].messages.push_back(msg(1, "Sam Sysop", "All", "Fifty only", words_text(rng, 90)));
  b.bases[3].messages.push_back(msg(2, "Bob Smith", caller, "For you", words_text(rng, 90)));
  b.bases[3].messages.push_back(msg(3, caller, "Bob Smith", "Re: For you", words_text(rng, 90)));
  b.bases[3].messages.back().reply_to = 2;
  b.bases[4].messages.push_back(msg(1, "Mary Ann De Witt", "All", "Twenty only", words_text(rng, 90)));
  // Conference 6 stays empty.

  const int users = static_cast<int>(b.users.size());
  for (Base& base : b.bases) {
    // Read marks are message numbers, not counts: conference 2 gives 1004 for its four messages,
    // an empty base 0.
    const int32_t high = base.messages.empty() ? 0 : base.messages.back().number;
    base.last_read.assign(users, 0);
    base.last_read[0] = high;  // the sysop has read everything
  }
  // Leaves messages 3 to 13 of the first conference above the caller's mark.
  b.bases[0].last_read[b.caller] = 2;
  return b;
}

// Needs at least one conference, because the message count is divided by it.
Board large_board(int64_t messages, int conferences, uint64_t seed, Texts texts) {
  Random rng(seed);
  Board b;
  b.users = standard_users();
  b.caller = 1;
  b.sysop_level = 100;
  const char* const others[] = {"Ann Remote", "Carl Faraway", "Dee Distant", "Ed Overseas", "Fay Nearby"};
  for (int c = 1; c <= conferences; ++c) {
    Conference conf;
    char name[41];
    std::snprintf(name, sizeof name, "Conference %d Discussion", c);
    conf.name = name;
    conf.short_name = "CONF" + std::to_string(c);
    conf.level = static_cast<int16_t>(c % 10 == 0 ? 100 : 10);
    // Comes after the level by tens and overrides it: conference 130 gets exact level 50, not 100.
    if (c % 13 == 0) {
      conf.level = 50;
      conf.access_kind = 1;
    }
    conf.echo = c % 7 == 0 ? 1 : 0;
    conf.public_flag = c % 7 == 0 || c % 11 == 0 ? 1 : 0;
    b.conferences.push_back(conf);
  }
  b.bases.resize(conferences);
  const int64_t per = messages / conferences;
  // The remainder goes one each to the first conferences: 1000 messages over 255 give 4 to the
  // first 235 and 3 to the rest.
  const int64_t extra = messages % conferences;
  const std::string caller = b.users[1].name;
  for (int c = 0; c < conferences; ++c) {
    const int64_t count = per + (c < extra ? 1 : 0);
    // A .DAT block number is 16 bits: keep every base below 60,000 blocks.
    const int64_t most_blocks = texts == Texts::kHard ? 8 : 4;
    // A text block holds 127 bytes. 20,000 messages of words get at most 3 blocks each, 60,000 get
    // 1; an empty base skips the division.
    const int64_t max_blocks = std::clamp<int64_t>(count > 0 ? 60000 / count : most_blocks, 1, most_blocks);
    Base& base = b.bases[c];
    base.messages.reserve(static_cast<size_t>(count));
    const bool echo = b.conferences[c].echo != 0;
    for (int64_t i = 0; i < count; ++i) {
      Message m;
      m.number = static_cast<int32_t>(i + 1);
      m.date = date_for(i / 50);
      m.time = time_for(i);
      // 0-3 pick a board user, 4-8 one of the five remote names; the 9 must match both lists.
      const uint64_t who = rng.below(9);
      m.from = who < 4 ? b.users[who].name : others[who - 4];
      const uint64_t to = rng.below(100);
      m.to = to < 60 ? "All" : to < 75 ? caller : b.users[rng.below(4)].name;
      m.subject = kSubjects[rng.below(kSubjectCount)];
      m.priv = rng.below(100) < 5 ? 1 : 0;
      m.deleted = rng.below(100) < 2 ? 1 : 0;
      m.received = m.to == caller && rng.below(100) < 30 ? 1 : 0;
      // Picks from 1 to i while this message is number i + 1, so an answer points to an earlier
      // message. The first has none to answer.
      if (i > 0 && rng.below(100) < 30) m.reply_to = static_cast<int32_t>(1 + rng.below(i));
      if (echo) {
        m.echo = 1;
        m.poster_mark = rng.below(100) < 20 ? "Joe Call" : "";
      }
      if (texts == Texts::kHard) {
        m.text = hard_text(rng, 600 + rng.below(400));
      } else {
        // The 72 leaves room for the overrun of words_text. With 4 blocks the length is 20 to 435,
        // well under 508.
        const size_t length = 20 + rng.below(static_cast<uint64_t>(max_blocks * 127 - 20 - 72));
        m.text = words_text(rng, length);
      }
      // Matters for hard texts, whose last line can overrun by up to 201 bytes; the cut may fall
      // inside a line.
      if (m.text.size() > static_cast<size_t>(max_blocks * 127)) m.text.resize(max_blocks * 127);
      base.messages.push_back(std::move(m));
    }
    base.last_read.assign(b.users.size(), 0);
    // Numbers run from 1 without gaps, so half the count is also a valid mark: 5 messages give 2
    // and leave 3 unread.
    base.last_read[b.caller] = static_cast<int32_t>(count / 2);
    base.last_read[0] = static_cast<int32_t>(count);
  }
  return b;
}

}  // namespace sampleboard
