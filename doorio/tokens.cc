// Words of the last answer, one per call, so that answers can be typed
// ahead at one prompt ("D;Y" answers two prompts).
#include <cstring>

#include "doorio/doorio.h"
#include "doorio/input_state.h"

namespace doorio {
namespace {

char g_input_line[kInputLineSize] = {};
char g_token[kInputLineSize] = {};
// The splitter works on its own copy; input_line's first byte is the
// words-left flag (1) once splitting has begun.
char g_split[kInputLineSize] = {};
size_t g_pos = 0;

bool is_separator(char c) { return c == ' ' || c == ';'; }

}  // namespace

char* input_line() { return g_input_line; }
char* token() { return g_token; }

void reset_tokens() {
  g_split[0] = 0;
  g_pos = 0;
}

int door_next_token() {
  if (g_input_line[0] == 0) return 0;
  if (g_input_line[0] != 1) {
    // A fresh answer: start on it.
    std::memcpy(g_split, g_input_line, kInputLineSize);
    g_split[kInputLineSize - 1] = 0;
    g_pos = 0;
  }
  while (g_pos < kInputLineSize - 1 && g_split[g_pos] && is_separator(g_split[g_pos])) ++g_pos;
  if (g_pos >= kInputLineSize - 1 || g_split[g_pos] == 0) {
    g_token[0] = 0;
    g_input_line[0] = 0;
    return 0;
  }
  size_t n = 0;
  while (g_pos < kInputLineSize - 1 && g_split[g_pos] && !is_separator(g_split[g_pos])) {
    g_token[n++] = g_split[g_pos++];
  }
  g_token[n] = 0;
  g_input_line[0] = 1;
  return 1;
}

}  // namespace doorio
