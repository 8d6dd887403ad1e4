// State shared by the input files: the word splitter and the flags of the
// key polls.
#pragma once

namespace doorio {

constexpr int kInputLineSize = 128;

// door_input restarts the word splitter of door_next_token.
void reset_tokens();
// Set while door_show_file runs: the timer's status refresh requests are dropped.
void set_showing_file(bool on);
bool showing_file();
// Clears the polls' own state (NUL prefix, key source) for a fresh program.
void input_reset();
// door_get_line, again while it ends on a local extended key that is no
// sysop key (the answer prompts).
void get_answer();
// Waits a moment between two empty polls.
void input_idle();

}  // namespace doorio
