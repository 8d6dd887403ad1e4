// Paged display of a text file: More prompt, nonstop mode ("NS" typed ahead
// or answered), and the Ctrl-K abort.
#include <cstring>
#include <string>

#include "doorio/doorio.h"
#include "doorio/input_state.h"
#include "doorio/local_screen.h"
#include "doorio/serial.h"
#include "doorio/timer_hook.h"
#include "host/file.h"

namespace doorio {
namespace {

constexpr const char* kMorePrompt = "More: ";
constexpr const char* kMoreHint = " (Enter) or (Y)es, (N)o, (NS)nonstop? ";
constexpr const char* kOpenError = "ERROR: Unable to open file!";
constexpr int kReadBlock = 2000;
constexpr size_t kOutputBlock = 254;

enum MoreAnswer { kNonstop = 0, kContinue = 1, kStop = 2 };

// Erases prompt and answer together: 6 + 38 characters, plus 2 for "NS", makes 46 backspaces. "NS"
// is tested before 'N', or nonstop would be taken as a no. An empty answer continues, and an abort
// pending then is caught by the caller's loop.
MoreAnswer more_prompt() {
  door_prompt(kMorePrompt, kMoreHint);
  get_answer();
  door_backspace(static_cast<int>(std::strlen(input_line()) + std::strlen(kMorePrompt) + std::strlen(kMoreHint)));
  if (std::strncmp(input_line(), "NS", 2) == 0) return kNonstop;
  if (!door_next_token()) return kContinue;
  if (token()[0] == 'N') return kStop;
  if (serial_abort_flag()) return kStop;
  return kContinue;
}

// Sends an output block; false when the caller or the sysop aborted.
bool send_block(std::string& block) {
  if (block.empty()) return true;
  door_print_ansi(block.c_str());
  block.clear();
  timer_reset_idle();
  return !door_abort_check();
}

}  // namespace

// Returns 0 once the file was opened, even if the display was stopped early, and 1 for a null path
// or a failed open. Takes one token from the typed-ahead input, whether or not it is "NS".
int door_show_file(const char* path) {
  DoorSession& s = session();
  door_newline();
  const uint8_t saved_attr = local_attr();
  bool paging = true;
  int result = 0;
  if (door_next_token() && std::strncmp(token(), "NS", 2) == 0) paging = false;

  host::File file;
  if (!path || !file.open(path, host::OpenMode::kRead)) {
    door_print(kOpenError);
    result = 1;
  } else {
    if (s.page_length == 0) paging = false;
    serial_set_ctrl_k_check(true);
    set_showing_file(true);
    char buffer[kReadBlock];
    std::string block;
    int lines = 0;
    int column = 0;
    bool stop = false;
    while (!stop) {
      int64_t n = file.read(buffer, kReadBlock);
      if (n <= 0) break;
      for (int64_t i = 0; i < n && !stop; ++i) {
        char c = buffer[i];
        if (c == '\t') c = ' ';
        if (c == 0x1A) {  // end of a DOS text file: what follows is not text
          send_block(block);
          stop = true;
          break;
        }
        if (c != 0) block += c;
        ++column;
        // A full row of 80 characters plus its CR reaches column 81 and still counts as one line
        // at the LF. An unbroken run counts a line at each 82nd character, so 200 give two before
        // their line end.
        if (c == '\n' || column > 81) {
          ++lines;
          column = 0;
        }
        // While paging, each character goes out at once, so the page is complete before its prompt
        // appears.
        if (paging || block.size() >= kOutputBlock) {
          if (!send_block(block)) stop = true;
        }
        if (!stop && paging && s.page_length != 0 && lines >= s.page_length) {
          lines = 0;
          switch (more_prompt()) {
            case kNonstop:
              paging = false;
              break;
            case kStop:
              stop = true;
              break;
            case kContinue:
              break;
          }
        }
        if (s.ending || serial_abort_flag()) stop = true;
      }
      // Sends the remainder of this read; lines and column carry over into the next one.
      if (!stop && !send_block(block)) stop = true;
    }
    file.close();
    set_showing_file(false);
  }
  // Changes only the local attribute; no colour sequence goes to the caller.
  set_local_attr(saved_attr);
  input_line()[0] = 0;
  serial_set_ctrl_k_check(false);
  return result;
}

}  // namespace doorio
