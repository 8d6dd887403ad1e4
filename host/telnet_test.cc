/*
 * Checks the telnet codec on plain strings, with no socket involved. The tests open a Codec and
 * feed it wire bytes through decode, where each call stands for one read, then compare the data
 * and replies that decode appends to two strings; encode is checked from data to wire bytes. A
 * codec carries option states and half-read commands from call to call, so each case gets a new
 * one, and open() comes before any decode. Tables cover single rules, while the later tests use
 * generated floods and two codecs talking to each other.
 */
#include "host/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host::telnet {
namespace {

// The casts are needed because a braced list does not allow narrowing from uint8_t to char.
// cmd(kDo, 24) gives the three bytes FFh, DO, 18h.
std::string cmd(uint8_t command, uint8_t opt) {
  return {static_cast<char>(kIac), static_cast<char>(command), static_cast<char>(opt)};
}
// A std::string rather than a literal, so that + joins it to the pieces below. It must be defined
// before SB, SE and NOP, which are built from it at start-up in the order written.
const std::string IAC(1, static_cast<char>(kIac));
const std::string SB = IAC + std::string(1, static_cast<char>(kSb));
const std::string SE = IAC + std::string(1, static_cast<char>(kSe));
const std::string NOP = IAC + "\xf1";
// Written as \x18 inside the string literals of the cases below.
constexpr uint8_t kTtype = 24;

// One decode scenario. data and reply are the totals over all chunks, not the result of each one.
struct DecodeCase {
  const char* name;
  std::string answers;  // the caller's answers to the offer, fed first
  // Each element is one decode call, so a boundary between elements is a place where a read cut
  // the stream.
  std::vector<std::string> chunks;
  // Applies to the chunks only; the answers are always decoded with kAlways. With kUnlessBinary,
  // CR LF and CR NUL stay whole once the caller sends binary.
  CrRule rule;
  std::string data;
  std::string reply;
};

// The offer as a client that agrees to everything answers it.
const std::string kAgreed =
    cmd(kDo, kOptEcho) + cmd(kDo, kOptSga) + cmd(kWill, kOptSga) + cmd(kDo, kOptBinary) + cmd(kWill, kOptBinary);

TEST(TelnetCodec, Decode) {
  // Some literals are split, as in "a\xff" "b", because a hex escape swallows every hex digit
  // after it. Strings holding a NUL pass their length, since the constructor would otherwise stop
  // at the NUL.
  const std::vector<DecodeCase> cases = {
      {"plain bytes pass", "", {"Qd;y\x1b[A"}, CrRule::kAlways, "Qd;y\x1b[A", ""},
      {"IAC IAC is one FFh",
       "",
       {"a" + IAC + IAC + "b"},
       CrRule::kAlways,
       "a\xff"
       "b",
       ""},
      {"IAC at the end of a read",
       "",
       {"a" + IAC, IAC + "b"},
       CrRule::kAlways,
       "a\xff"
       "b",
       ""},
      {"a command split after IAC",
       "",
       {"a" + IAC, "\xfd", std::string(1, '\x18'), "b"},
       CrRule::kAlways,
       "ab",
       cmd(kWont, kTtype)},
      {"NOP and GA are taken out", "", {"a" + NOP + "b" + IAC + "\xf9"}, CrRule::kAlways, "ab", ""},
      {"CR NUL is one CR", "", {std::string("x\r\0y", 4)}, CrRule::kAlways, "x\ry", ""},
      {"CR LF is one CR", "", {"x\r\ny"}, CrRule::kAlways, "x\ry", ""},
      {"CR NUL split across reads", "", {"x\r", std::string(1, '\0'), "y"}, CrRule::kAlways, "x\ry", ""},
      {"a lone CR stays", "", {"\r", "\r", "Q"}, CrRule::kAlways, "\r\rQ", ""},
      {"LF after data is data", "", {"a\nb"}, CrRule::kAlways, "a\nb", ""},
      {"binary data keeps CR LF",
       kAgreed,
       {std::string("\r\n\r\0", 4)},
       CrRule::kUnlessBinary,
       std::string("\r\n\r\0", 4),
       ""},
      {"text data takes CR LF as CR", "", {std::string("\r\n\r\0", 4)}, CrRule::kUnlessBinary, "\r\r", ""},
      {"keys take CR LF as CR in binary too", kAgreed, {"\r\n"}, CrRule::kAlways, "\r", ""},
      {"subnegotiation dropped whole", "", {"a" + SB + "\x18\x01" + SE + "b"}, CrRule::kAlways, "ab", ""},
      {"subnegotiation split across reads",
       "",
       {"a" + SB, "\x18",
        std::string("\x00"
                    "xterm",
                    6) +
            IAC,
        "\xf0"
        "b"},
       CrRule::kAlways,
       "ab",
       ""},
      {"FFh inside a subnegotiation", "", {SB + "\x18" + IAC + IAC + "z" + SE + "c"}, CrRule::kAlways, "c", ""},
      {"subnegotiation never closed", "", {SB + "\x18", std::string(5000, 'k'), "Q\r"}, CrRule::kAlways, "", ""},
      {"a command ends a subnegotiation without SE",
       "",
       {SB + "\x18zz" + cmd(kDo, kTtype) + "Q"},
       CrRule::kAlways,
       "Q",
       cmd(kWont, kTtype)},
      {"unknown DO refused", "", {cmd(kDo, kTtype)}, CrRule::kAlways, "", cmd(kWont, kTtype)},
      {"unknown WILL refused", "", {cmd(kWill, 31)}, CrRule::kAlways, "", cmd(kDont, 31)},
      {"a refusal is never answered", "", {cmd(kDont, kTtype) + cmd(kWont, kTtype)}, CrRule::kAlways, "", ""},
      {"answers to the offer are not answered", kAgreed, {}, CrRule::kAlways, "", ""},
      {"refusals of the offer are not answered",
       "",
       {cmd(kDont, kOptEcho) + cmd(kDont, kOptBinary) + cmd(kWont, kOptBinary) + cmd(kWont, kOptSga)},
       CrRule::kAlways,
       "",
       ""},
      {"an agreed option asked again is not answered",
       kAgreed,
       {cmd(kDo, kOptEcho) + cmd(kWill, kOptBinary)},
       CrRule::kAlways,
       "",
       ""},
      {"an agreed option switched off is confirmed once",
       kAgreed,
       {cmd(kDont, kOptEcho) + cmd(kDont, kOptEcho)},
       CrRule::kAlways,
       "",
       cmd(kWont, kOptEcho)},
      {"switched back on after off",
       kAgreed,
       {cmd(kDont, kOptEcho) + cmd(kDo, kOptEcho)},
       CrRule::kAlways,
       "",
       cmd(kWont, kOptEcho) + cmd(kWill, kOptEcho)},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Codec codec;
    // The offer itself is dropped, but the call sets the state the cases rely on: a DO ECHO that
    // follows is the answer to our WILL ECHO and draws no reply, where a new request would.
    codec.open();
    std::string data, reply;
    codec.decode(c.answers, CrRule::kAlways, &data, &reply);
    // The answers must leave both strings empty, because the chunks append to the same two and
    // would be compared together with any leftovers.
    ASSERT_EQ(data, "");
    ASSERT_EQ(reply, "");
    for (const std::string& chunk : c.chunks) codec.decode(chunk, c.rule, &data, &reply);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
  }
}

TEST(TelnetCodec, OfferIsTheSixOptions) {
  Codec codec;
  EXPECT_EQ(codec.open(), cmd(kWill, kOptEcho) + cmd(kWill, kOptSga) + cmd(kDo, kOptSga) + cmd(kWill, kOptBinary) +
                              cmd(kDo, kOptBinary) + cmd(kDo, kTtype));
  // Offered but not yet answered. Binary sending must wait for the caller's DO, so an offer alone
  // does not count as agreement.
  EXPECT_EQ(codec.ours(kOptEcho), OptionState::kWantYes);
  EXPECT_FALSE(codec.sends_binary());
  std::string data, reply;
  codec.decode(kAgreed, CrRule::kAlways, &data, &reply);
  EXPECT_TRUE(codec.sends_binary());
  EXPECT_TRUE(codec.receives_binary());
  EXPECT_EQ(codec.ours(kOptEcho), OptionState::kYes);
  EXPECT_EQ(codec.theirs(kOptSga), OptionState::kYes);
  // Stays off because the offer holds WILL ECHO but no DO ECHO: the caller is never asked to echo.
  EXPECT_EQ(codec.theirs(kOptEcho), OptionState::kNo);
}

// The terminal type: asked for once the caller agrees, taken from IS only,
// however the answer is cut into reads.
TEST(TelnetCodec, TerminalType) {
  const std::string kSend = SB + std::string("\x18\x01") + SE;
  const std::string kWillTtype = cmd(kWill, kTtype);
  // The length 2 keeps the 00h that marks IS; without it the string would end after 18h. The SEND
  // above carries 01h in the same place.
  const auto is = [&](const std::string& name) { return SB + std::string("\x18\x00", 2) + name + SE; };
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string reply;
    std::string type;
    // True until the caller either reports a type or refuses with WONT; agreeing with WILL alone
    // leaves it true.
    bool pending;
  };
  // A second WILL must not draw a second SEND, and a report that comes before any WILL changes
  // nothing. In the split case the closing IAC and SE arrive in separate reads, and the name is
  // still joined from "AN" and "SI".
  const std::vector<Case> cases = {
      {"no answer yet", {}, "", "", true},
      {"agreed: SEND goes out once", {kWillTtype, kWillTtype}, kSend, "", true},
      {"the type reported", {kWillTtype + is("XTERM")}, kSend, "XTERM", false},
      {"split in every place",
       {kWillTtype, SB, "\x18", std::string(1, '\0'), "AN", "SI", IAC, "\xf0"},
       kSend,
       "ANSI",
       false},
      {"IAC IAC inside",
       {kWillTtype + is("A" + IAC + IAC + "B")},
       kSend,
       "A\xff"
       "B",
       false},
      {"refused", {cmd(kWont, kTtype)}, "", "", false},
      {"IS without agreeing is ignored", {is("XTERM")}, "", "", true},
      {"a long name is cut", {kWillTtype + is(std::string(300, 'X'))}, kSend, std::string(kTtypeMax, 'X'), false},
      {"other subnegotiations pass by", {kWillTtype + SB + std::string("\x1f\x00\x50", 3) + SE}, kSend, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Codec codec;
    codec.open();
    std::string data, reply;
    for (const std::string& chunk : c.chunks) codec.decode(chunk, CrRule::kAlways, &data, &reply);
    EXPECT_EQ(data, "");
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(codec.terminal_type(), c.type);
    EXPECT_EQ(codec.terminal_type_pending(), c.pending);
  }
}

// One encode scenario; binary tells whether the caller has agreed to the whole offer before the
// data is encoded.
struct EncodeCase {
  const char* name;
  bool binary;
  std::string in;
  std::string out;
};

TEST(TelnetCodec, Encode) {
  const std::vector<EncodeCase> cases = {
      {"text", false, "Command? ", "Command? "},
      {"FFh doubled", false,
       "a\xff"
       "b\xff",
       "a\xff\xff"
       "b\xff\xff"},
      {"CR LF stays", false, "x\r\ny", "x\r\ny"},
      {"lone CR gets NUL", false, "x\ry", std::string("x\r\0y", 4)},
      {"CR at the end gets NUL", false, "x\r", std::string("x\r\0", 3)},
      {"binary CR stays", true, "x\ry\r", "x\ry\r"},
      {"binary FFh still doubled", true, "\xff", "\xff\xff"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Codec codec;
    codec.open();
    std::string data, reply;
    // The caller's DO BINARY in kAgreed is what stops a lone CR from gaining a NUL. FFh is doubled
    // in either mode, since it would otherwise read as the start of a command.
    if (c.binary) codec.decode(kAgreed, CrRule::kAlways, &data, &reply);
    EXPECT_EQ(codec.encode(c.in), c.out);
  }
}

// Hostile input: whatever the caller sends, the answers never outgrow the
// requests (one answer of three bytes at most for each three-byte request),
// no request is answered twice in a row, and data after it still arrives.
TEST(TelnetCodec, HostileRequestsAreAnsweredAtMostOnce) {
  struct Case {
    const char* name;
    std::string input;
  };
  std::string every_option, flood, toggles;
  for (int opt = 0; opt < 256; ++opt) {
    // Runs through option 255 too, where the option byte equals IAC and must still be taken as the
    // option.
    for (uint8_t c : {kDo, kWill, kDont, kWont}) every_option += cmd(c, static_cast<uint8_t>(opt));
  }
  // Even options come as WILL and odd ones as DO, and the option numbers start over after 256
  // commands.
  for (int i = 0; i < 10000; ++i) flood += cmd(i % 2 ? kDo : kWill, static_cast<uint8_t>(i % 256));
  // Starts with DO, which only answers the offer; each later DONT or DO changes the state and so
  // draws a reply.
  for (int i = 0; i < 1000; ++i) toggles += cmd(i % 2 ? kDont : kDo, kOptEcho);
  const std::vector<Case> cases = {
      {"every option 0-255", every_option}, {"a flood of requests", flood}, {"an option toggled", toggles}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Codec codec;
    codec.open();
    std::string data, reply;
    // Fed in odd-sized pieces so commands split everywhere.
    for (size_t i = 0; i < c.input.size(); i += 7) {
      // Seven bytes are two commands and one byte over, so the cuts fall after the first byte of a
      // command, then after the second, then between commands.
      codec.decode(c.input.substr(i, 7), CrRule::kAlways, &data, &reply);
    }
    // Shows that no half-read command is left to swallow data. The CR must also come out at once,
    // not wait for a byte that might be NUL or LF.
    codec.decode("Q\r", CrRule::kAlways, &data, &reply);
    EXPECT_EQ(data, "Q\r");
    EXPECT_LE(reply.size(), c.input.size());
    // Agreements and refusals take three bytes and the SEND drawn by WILL 24 takes six, so a
    // remainder would mean a broken answer.
    EXPECT_EQ(reply.size() % 3, 0u);
    // Each request is answered at most once: the same request again in
    // the same state draws nothing new.
    std::string again_data, again_reply;
    // Every input is made of three-byte commands, so this is the last one whole. The flood ends
    // with DO 15 (9999 % 256), for which one WONT fits the limit below.
    codec.decode(c.input.substr(c.input.size() - 3), CrRule::kAlways, &again_data, &again_reply);
    EXPECT_LE(again_reply.size(), 3u);
  }
}

// Two ends that both negotiate this way settle within a few exchanges.
TEST(TelnetCodec, TwoEndsSettle) {
  Codec a, b;
  // Each end's opening offer is the other's first input, so both offers cross on the way.
  std::string to_b = a.open(), to_a = b.open();
  int rounds = 0;
  while ((!to_a.empty() || !to_b.empty()) && rounds < 10) {
    std::string data, next_a, next_b;
    // Both ends decode what was sent in the round before, and their replies are swapped in only
    // afterwards. The loop ends early once neither has anything to say; reaching ten rounds means
    // they keep answering each other.
    b.decode(to_b, CrRule::kAlways, &data, &next_a);
    a.decode(to_a, CrRule::kAlways, &data, &next_b);
    EXPECT_EQ(data, "");
    to_a = next_a;
    to_b = next_b;
    ++rounds;
  }
  EXPECT_LT(rounds, 10);
  EXPECT_TRUE(a.sends_binary());
  EXPECT_TRUE(b.receives_binary());
}

}  // namespace
}  // namespace host::telnet
