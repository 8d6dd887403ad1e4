/*
 * Displays text files to a remote caller with door_show_file() and checks paging, the answers to
 * the More prompt, Ctrl-K and the exact bytes sent. AnsweringLine plays the caller and feeds the
 * next scripted answer as soon as a prompt reaches its output, so a display with several prompts
 * runs through in a single show() call. Answers and page length must therefore be set before
 * show().
 */
#include <deque>
#include <string>

#include "doorio/doorio.h"
#include "doorio/test_fixture.h"

namespace doorio {
namespace {

using testing::DoorTest;

constexpr const char* kMoreHint = " (Enter) or (Y)es, (N)o, (NS)nonstop? ";

// A caller who answers each More prompt when it appears.
class AnsweringLine : public host::FakeLine {
 public:
  // The search covers the collected output, not just this write, so a prompt split over several
  // writes is found when its last byte arrives.
  int write(const uint8_t* buf, int n) override {
    int r = FakeLine::write(buf, n);
    size_t at = output().find(kMoreHint, seen_);
    if (at != std::string::npos) {
      ++prompts;
      // One past the start of this hint, so the same prompt is not counted and answered twice.
      seen_ = at + 1;
      if (!answers.empty()) {
        feed(answers.front());
        answers.pop_front();
      }
    }
    return r;
  }
  // seen_ is a position in the output and has to go back to 0 with it, or later prompts would be
  // missed.
  void restart() {
    output().clear();
    seen_ = 0;
    prompts = 0;
  }
  std::deque<std::string> answers;
  int prompts = 0;

 private:
  size_t seen_ = 0;
};

std::string numbered_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

class ShowFileTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    env_.set_line(&caller_);
    ASSERT_EQ(open_remote(), OpenResult::kOpened);
    session().page_length = 5;
    session().color = 0;
    session().ansi = 0;
    door_service();
    caller_.output().clear();
  }
  int show(const std::string& content) {
    dir_.write("SCREEN.TXT", content);
    int r = door_show_file(dir_.file("SCREEN.TXT").c_str());
    // Pushes out what the display left in the transmit queue, so that out() is complete.
    door_service();
    return r;
  }
  std::string out() { return caller_.output(); }

  AnsweringLine caller_;
};

TEST_F(ShowFileTest, NoPromptsWithPageLengthZero) {
  session().page_length = 0;
  EXPECT_EQ(show(numbered_lines(40)), 0);
  EXPECT_EQ(caller_.prompts, 0);
  EXPECT_NE(out().find("line 40\r\n"), std::string::npos);
}

// With pages of 5 lines, 18 lines bring three prompts when each is answered with Enter. The answer
// must not stay behind in input_line(), where the door would find it as input.
TEST_F(ShowFileTest, MoreAnswers) {
  struct Case {
    std::deque<std::string> answers;
    int prompts;
    bool reaches_end;
  } cases[] = {
      {{"\r", "\r", "\r"}, 3, true},  // Enter continues at every page
      {{"y\r", "\r", "\r"}, 3, true},
      {{"ns\r"}, 1, true},  // nonstop: the rest without prompts
      {{"n\r"}, 1, false},  // no: stop
      {{"\r", "N\r"}, 2, false},
  };
  for (const Case& c : cases) {
    // A copy, since the line removes each answer as it feeds it.
    caller_.answers = c.answers;
    caller_.restart();
    EXPECT_EQ(show(numbered_lines(18)), 0);
    EXPECT_EQ(caller_.prompts, c.prompts) << c.answers.front();
    EXPECT_EQ(out().find("line 18\r\n") != std::string::npos, c.reaches_end) << c.answers.front();
    EXPECT_STREQ(input_line(), "");
  }
}

TEST_F(ShowFileTest, PromptIsErasedAfterTheAnswer) {
  caller_.answers = {"ns\r"};
  show(numbered_lines(7));
  const std::string prompt = std::string("More: ") + kMoreHint;
  size_t at = out().find(prompt);
  ASSERT_NE(at, std::string::npos);
  std::string erase;
  // The 2 stands for the echoed "ns": the erasure covers the prompt and the answer, each character
  // stepped over, blanked and stepped over again.
  for (size_t i = 0; i < prompt.size() + 2; ++i) erase += "\b \b";
  EXPECT_EQ(out().substr(at + prompt.size(), 2 + erase.size()), "ns" + erase);
}

// The "ns" already read into the input line counts as the answer for the whole file.
TEST_F(ShowFileTest, NonstopTypedAhead) {
  line_.feed("");
  caller_.feed("ns\r");
  door_service();
  door_get_line();
  EXPECT_EQ(show(numbered_lines(30)), 0);
  EXPECT_EQ(caller_.prompts, 0);
  EXPECT_NE(out().find("line 30"), std::string::npos);
}

TEST_F(ShowFileTest, CtrlKFromTheCallerEndsTheDisplay) {
  session().page_length = 0;
  caller_.set_write_limit(0);  // the line is slow: everything stays queued
  caller_.feed("\x0B");
  EXPECT_EQ(show(numbered_lines(100)), 0);
  EXPECT_EQ(door_output_pending(), 0);  // the queue was emptied at once
  caller_.set_write_limit(1 << 30);
  door_print("after");
  door_service();
  // The line took nothing during the display, so any file text here would have come from a queue
  // that was not emptied.
  EXPECT_EQ(out(), "after");
  EXPECT_EQ(door_abort_check(), 0);  // checking off again clears the flag
}

TEST_F(ShowFileTest, CtrlKFromTheSysop) {
  door_push_local_key_for_testing(0x0B);
  session().page_length = 0;
  show(numbered_lines(200));
  EXPECT_EQ(out().find("line 200"), std::string::npos);
}

TEST_F(ShowFileTest, LineEndAtTheEndOfAReadBlock) {
  // Each line is 80 bytes, so the 25th ends exactly at byte 2000.
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    std::string l = "row " + std::to_string(i);
    // Padding to 78 plus the line end gives the 80 bytes, and 25 * 80 = 2000.
    text += l + std::string(78 - l.size(), '.') + "\r\n";
  }
  session().page_length = 25;
  // One answer more than needed, so a wrong second prompt shows up in the count instead of
  // stalling the display.
  caller_.answers = {"\r", "\r"};
  show(text);
  EXPECT_EQ(caller_.prompts, 1);
  size_t prompt = out().find("More: ");
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(out().find("row 25."), prompt);
  EXPECT_GT(out().find("row 26."), prompt);
}

// 200 characters fill three rows of 80 columns, already past the page of 2, so the prompt comes
// before the second line of the file.
TEST_F(ShowFileTest, LongLinesCountAsSeveral) {
  session().page_length = 2;
  caller_.answers = {"n\r"};
  show(std::string(200, 'x') + "\r\nlast\r\n");
  EXPECT_EQ(caller_.prompts, 1);
  EXPECT_EQ(out().find("last"), std::string::npos);
}

TEST_F(ShowFileTest, TabsBecomeBlanksAndCtrlZEndsTheText) {
  session().page_length = 0;
  show(
      "a\tb\r\n\x1A"
      "SAUCE00 junk");
  EXPECT_EQ(out(), "\r\na b\r\n");
}

TEST_F(ShowFileTest, BinaryFileIsShownSafely) {
  std::string junk(7000, '\0');
  // A fixed start value gives the same junk on each run. Ctrl-Z is replaced because it would end
  // the text early.
  unsigned v = 12345;
  for (char& c : junk) {
    v = v * 1103515245u + 12345u;
    c = static_cast<char>((v >> 16) & 0xFF);
    if (c == 0x1A || c == 0x0B) c = 'k';
  }
  session().page_length = 0;
  EXPECT_EQ(show(junk), 0);
  EXPECT_GT(out().size(), 6000u);
  EXPECT_GE(host::screen().row, 0);
  EXPECT_LE(host::screen().row, 22);
}

TEST_F(ShowFileTest, MissingFile) {
  EXPECT_EQ(door_show_file(dir_.file("NOPE.TXT").c_str()), 1);
  door_service();
  EXPECT_EQ(out(), "\r\nERROR: Unable to open file!");
  EXPECT_STREQ(input_line(), "");
}

// The file's own color sequence changes the local attribute. Afterwards it is back at 11, yet
// nothing follows the file's text on the line.
TEST_F(ShowFileTest, RestoresTheLocalAttributeWithoutSending) {
  session().color = 1;
  door_set_color(11);
  door_service();
  caller_.output().clear();
  session().page_length = 0;
  show("\033[1;31mred\r\n");
  EXPECT_EQ(local_attr(), 11);
  EXPECT_EQ(out(), "\r\n\033[1;31mred\r\n");
}

}  // namespace
}  // namespace doorio
