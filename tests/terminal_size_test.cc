// The sysop's terminal smaller than the door's 80x25 screen: the door says
// so in the terminal's last row, and a short terminal still shows the
// caller's cursor row and the first status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/process.h"
#include "host/testing/child_session.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_session.h"
#include "tests/support/sample_board.h"

namespace tests {
namespace {

// What a terminal of cols x rows shows after bytes, as tmux draws them: its
// rows, trailing blanks cut, and the cursor's row (-1 when tmux failed).
struct Shown {
  std::vector<std::string> rows;
  int cursor_row = -1;
};
Shown render(const std::string& tmux, const std::string& bytes, int cols, int rows, const std::string& dir) {
  using host::testing::run_program_capture;
  write_file(dir + "drawn", bytes);
  const std::string sock = dir + "tmux.sock";
  const std::vector<std::pair<std::string, std::string>> env = {{"TMUX", ""}};
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {tmux, "-S", sock, "-f", "/dev/null"});
    return run_program_capture(args, "", env, dir, 10000);
  };
  Shown shown;
  if (run({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows),
           "cat drawn; " + tmux + " -S " + sock + " wait-for -S drawn; sleep 30"})
              .exit_code == 0 &&
      run({"wait-for", "drawn"}).exit_code == 0) {
    std::istringstream lines(run({"capture-pane", "-p"}).out);
    for (std::string line; std::getline(lines, line);) {
      line.erase(line.find_last_not_of(' ') + 1);
      shown.rows.push_back(line);
    }
    shown.cursor_row = std::atoi(run({"display-message", "-p", "#{cursor_y}"}).out.c_str());
  }
  run({"kill-server"});
  return shown;
}

std::string without_blanks(std::string s) {
  // The terminal library may move over blanks instead of writing them.
  std::erase(s, ' ');
  return s;
}

// The board's local caller, the door's own terminal (a pty of cols x rows)
// being the sysop's.
host::testing::ChildOptions at_the_keyboard(const SampleBoard& b, unsigned short cols, unsigned short rows) {
  host::testing::ChildOptions o = b.door_options({b.local_door_sys()});
  std::erase_if(o.env, [](const auto& e) { return e.first == "PELORIN_CONSOLE"; });
  o.env.push_back({"TERM", "xterm"});
  o.line = host::testing::ChildOptions::LineKind::kPty;
  o.pty_cols = cols;
  o.pty_rows = rows;
  return o;
}

TEST(TerminalSizeTest, ATerminalBelow80x25IsToldSo) {
  struct Case {
    unsigned short cols, rows;
    bool notice;
  } cases[] = {{80, 24, true}, {72, 30, true}, {80, 25, false}, {100, 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    SampleBoard b;
    ASSERT_TRUE(b.ok());
    host::testing::ChildSession s;
    ASSERT_TRUE(s.start(at_the_keyboard(b, c.cols, c.rows))) << s.error();
    ASSERT_TRUE(wait_for_drawn(s, "Command?", 0)) << strip_ansi(s.output());
    const std::string notice = without_blanks("Terminal " + std::to_string(c.cols) + "x" + std::to_string(c.rows) +
                                              " is smaller than 80x25: part of the screen is hidden");
    const std::string drawn = without_blanks(strip_ansi(s.output()));
    EXPECT_EQ(drawn.find(notice) != std::string::npos, c.notice) << drawn;
    ASSERT_TRUE(s.send("Q\r"));
    s.read_to_eof(10000);
    EXPECT_EQ(s.wait_exit(10000), 0);
  }
}

TEST(TerminalSizeTest, AShortTerminalFollowsThePromptAndShowsTheStatusLine) {
  const struct {
    unsigned short cols, rows;
    std::string notice;
  } cases[] = {{80, 20, "Terminal 80x20 is smaller than 80x25: part of the screen is hidden"},
               {64, 14, "Terminal 64x14 is smaller than 80x25"}};
  const std::string tmux = host::find_program("tmux");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    SampleBoard b;
    ASSERT_TRUE(b.ok());
    host::testing::ChildSession s;
    ASSERT_TRUE(s.start(at_the_keyboard(b, c.cols, c.rows))) << s.error();
    ASSERT_TRUE(wait_for_drawn(s, "Command?", 0)) << strip_ansi(s.output());
    // Empty answers show the menu again until the prompt is on the window's
    // last row, far below the terminal's height.
    ASSERT_TRUE(s.send(std::string(12, '\r')));
    s.read_for(500);
    const size_t mark = s.output().size();
    ASSERT_TRUE(s.send("XYZ"));  // typed at that prompt, not sent
    EXPECT_TRUE(wait_for_drawn(s, "XYZ", mark)) << strip_ansi(s.output().substr(mark));
    const std::string drawn = strip_ansi(s.output());
    EXPECT_NE(drawn.find("Springfield"), std::string::npos) << "the status line with the caller's city";
    EXPECT_NE(without_blanks(drawn).find(without_blanks(c.notice)), std::string::npos) << drawn;
    if (!tmux.empty()) {
      // Drawn by a terminal: the prompt on the cursor's row, the status
      // line under it, the notice last.
      const Shown shown = render(tmux, s.output(), c.cols, c.rows, b.scratch());
      ASSERT_EQ(shown.rows.size(), c.rows);
      ASSERT_EQ(shown.cursor_row, c.rows - 3);
      EXPECT_TRUE(shown.rows[c.rows - 3].ends_with("Pelorin Command? XYZ")) << shown.rows[c.rows - 3];
      EXPECT_NE(shown.rows[c.rows - 2].find("SYSOP - Springfield, USA"), std::string::npos) << shown.rows[c.rows - 2];
      EXPECT_EQ(shown.rows[c.rows - 1], c.notice);
    }
    ASSERT_TRUE(s.send("\x7f\x7f\x7fQ\r"));
    s.read_to_eof(10000);
    EXPECT_EQ(s.wait_exit(10000), 0);
  }
  if (tmux.empty()) GTEST_SKIP() << "no tmux: the rows as a terminal shows them were not checked";
}

}  // namespace
}  // namespace tests
