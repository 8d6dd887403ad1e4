/*
 * Checks how typed bytes become answers, words and single keys. The fixture opens a remote
 * session, bytes fed to its line are serviced into the receive queue, and the input calls take
 * them from there, while local keys wait in a queue of their own. Results show in input_line,
 * token and the session, and in sent, which hands over the output since its last call.
 */
#include <cstring>
#include <string>

#include "doorio/doorio.h"
#include "doorio/test_fixture.h"

namespace doorio {
namespace {

using testing::DoorTest;

class InputTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ASSERT_EQ(open_remote(), OpenResult::kOpened);
    // Drops what opening the door sent, so later exact comparisons see the test's own output.
    sent();
  }
  // The caller types bytes and they reach the receive queue.
  void type(const std::string& bytes) {
    line_.feed(bytes);
    door_service();
  }
};

TEST_F(InputTest, TypeAheadWordsAnswerSeveralPrompts) {
  type("d;y\r");
  door_get_line();
  // Compared before door_next_token, which turns the first byte into the words-left flag.
  EXPECT_STREQ(input_line(), "D;Y");
  EXPECT_EQ(sent(), "d;y");  // echoed as typed
  ASSERT_EQ(door_next_token(), 1);
  EXPECT_STREQ(token(), "D");
  ASSERT_EQ(door_next_token(), 1);
  EXPECT_STREQ(token(), "Y");
  EXPECT_EQ(door_next_token(), 0);
  EXPECT_STREQ(token(), "");
  EXPECT_EQ(input_line()[0], 0);
  EXPECT_EQ(door_next_token(), 0);
}

TEST_F(InputTest, WordsSplitAtBlanksAndSemicolons) {
  struct Case {
    const char* typed;
    std::vector<std::string> words;
  } cases[] = {
      {"\r", {}},
      {"  ;; \r", {}},
      {"a b;c\r", {"A", "B", "C"}},
      {" ;ns;;x  \r", {"NS", "X"}},
  };
  for (const Case& c : cases) {
    type(c.typed);
    door_get_line();
    std::vector<std::string> got;
    while (door_next_token()) got.push_back(token());
    EXPECT_EQ(got, c.words) << c.typed;
  }
}

TEST_F(InputTest, UpperCaseLeavesHighBytes) {
  type("abc\x82\xE1z\r");
  door_get_line();
  EXPECT_STREQ(input_line(), "ABC\x82\xE1Z");
}

TEST_F(InputTest, RemoteNulPrefixEndsTheLineWithAnExtendedKey) {
  // The length 5 keeps the embedded NUL. After it 0Eh is skipped with the prefix still set, then
  // 53h is stored as 53h << 8 = 5300h and the poll returns a carriage return, which ends the line.
  type(std::string("ab\0\x0E\x53", 5));
  door_get_line();
  EXPECT_STREQ(input_line(), "AB");
  EXPECT_EQ(session().ext_key, 0x5300);
}

TEST_F(InputTest, BackspaceEditing) {
  // BS from DOS terminals, DEL from Linux telnet and ssh clients.
  for (const char* bs : {"\b", "\x7F"}) {
    SCOPED_TRACE(bs[0] == '\b' ? "BS" : "DEL");
    type(bs);
    type(std::string("ab") + bs + "c\r");
    door_get_line();
    EXPECT_STREQ(input_line(), "AC");
    // Nothing for the backspace on the empty line, one erase for the other.
    EXPECT_EQ(sent(), "ab\b \bc");
  }
}

TEST_F(InputTest, ControlBytesAreIgnored) {
  type("a\x01\x1B\tb\r");
  door_get_line();
  EXPECT_STREQ(input_line(), "AB");
}

TEST_F(InputTest, CharactersBeyondTheMaximumRingTheBell) {
  type(std::string(128, 'q') + "\r");
  door_get_line();
  EXPECT_EQ(std::strlen(input_line()), 127u);
  std::string out = sent();
  EXPECT_EQ(out, std::string(127, 'q') + "\a");
}

TEST_F(InputTest, SmallBufferIsAlwaysTerminated) {
  // Three characters and the terminator; the z fill would expose a missing NUL.
  char buffer[4];
  std::memset(buffer, 'z', sizeof buffer);
  type("abcdef\r");
  door_input(buffer, 3);
  EXPECT_STREQ(buffer, "abc");
}

TEST_F(InputTest, LocalExtendedKeyRestartsTheYesNoQuestion) {
  // Local keys are polled first, so the first read ends on F1 while the y stays queued for the
  // next one.
  door_push_local_key_for_testing(0x3B00);  // F1: no sysop key
  type("y\r");
  door_ask_yes_no("Continue? ", 1);
  EXPECT_STREQ(input_line(), "Y");
  const std::string out = sent();
  // The question is not asked again; the answer typed after F1 counts.
  EXPECT_EQ(out.find("Continue? "), out.rfind("Continue? "));
}

TEST_F(InputTest, YesNoHints) {
  session().color = 0;
  type("\r\r");
  door_ask_yes_no("Q1 ", 1);
  EXPECT_EQ(sent(), "Q1 (Enter=yes) ");
  door_ask_yes_no("Q2 ", 0);
  EXPECT_EQ(sent(), "Q2 (Enter=no) ");
  // Enter alone leaves the answer empty; the default is not filled in.
  EXPECT_STREQ(input_line(), "");
}

TEST_F(InputTest, LocalKeysComeFirstAndCountAsLocal) {
  door_push_local_key_for_testing('L');
  type("R");
  EXPECT_EQ(door_inkey(), 'L');
  EXPECT_EQ(door_key_source(), 1);
  EXPECT_EQ(door_inkey(), 'R');
  EXPECT_EQ(door_key_source(), 2);
  EXPECT_EQ(door_inkey(), 0);
  EXPECT_EQ(door_key_source(), 0);
}

TEST_F(InputTest, PressEnterErasesItsPrompt) {
  session().ansi = 0;
  type("x\r");
  door_press_enter();
  const std::string prompt = " Press (Enter) to continue: ";
  std::string erase;
  // Each step blanks a cell and moves back two, a net one to the left: 28 prompt cells and the
  // cursor's own make 29 steps.
  for (size_t i = 0; i < prompt.size() + 1; ++i) erase += " \b\b";
  EXPECT_EQ(sent(), prompt + erase);
  session().ansi = 1;
  type("\r");
  door_press_enter();
  erase.clear();
  for (size_t i = 0; i < prompt.size() + 1; ++i) erase += " \033[2D";
  EXPECT_EQ(sent(), prompt + erase);
}

TEST_F(InputTest, InputEndsWhenTheDoorIsEnding) {
  type("abc");
  // No Enter was typed, so the read ends through this flag, and the queued abc does not become the
  // answer.
  session().ending = 1;
  door_get_line();
  EXPECT_STREQ(input_line(), "");
}

TEST_F(InputTest, AbortCheck) {
  door_push_local_key_for_testing(0x0B);
  EXPECT_EQ(door_abort_check(), 1);
  EXPECT_EQ(door_abort_check(), 0);
  type("\x0B");
  EXPECT_EQ(door_abort_check(), 1);  // the receive filter's flag
  type("x");
  EXPECT_EQ(door_abort_check(), 0);  // any other byte clears it
}

}  // namespace
}  // namespace doorio
