// Words of the last answer, one per call, so that answers can be typed
// ahead at one prompt ("D;Y" answers two prompts).
#include <cstring>

#include "doorio/doorio.h"
#include "doorio/input_state.h"
#include "doorio/layer_state.h"

namespace doorio {
namespace {

Answer& answer() { return layer().answer; }

bool is_separator(char c) { return c == ' ' || c == ';'; }

}  // namespace

char* input_line() { return answer().input_line; }
char* token() { return answer().token; }

void reset_tokens() {
  Answer& a = answer();
  a.split[0] = 0;
  a.pos = 0;
}

int door_next_token() {
  Answer& a = answer();
  if (a.input_line[0] == 0) return 0;
  if (a.input_line[0] != 1) {
    // A fresh answer: start on it.
    std::memcpy(a.split, a.input_line, kInputLineSize);
    a.split[kInputLineSize - 1] = 0;
    a.pos = 0;
  }
  while (a.pos < kInputLineSize - 1 && a.split[a.pos] && is_separator(a.split[a.pos])) ++a.pos;
  if (a.pos >= kInputLineSize - 1 || a.split[a.pos] == 0) {
    a.token[0] = 0;
    a.input_line[0] = 0;
    return 0;
  }
  size_t n = 0;
  while (a.pos < kInputLineSize - 1 && a.split[a.pos] && !is_separator(a.split[a.pos])) {
    a.token[n++] = a.split[a.pos++];
  }
  a.token[n] = 0;
  a.input_line[0] = 1;
  return 1;
}

}  // namespace doorio
