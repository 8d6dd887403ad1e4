/*
 * Takes answers through doorio: a yes/no question uses a waiting word before prompting, key input
 * goes straight to door_input, and number parsing touches only its argument.
 */
#include "dialogs/answer.h"

#include <cstring>

#include "doorio/doorio.h"

namespace dialogs {

std::string read_keys(const char* question, int length) {
  if (question) doorio::door_print(question);
  // The extra zero byte leaves a terminator for strlen after a full-length answer.
  std::string keys(static_cast<size_t>(length) + 1, '\0');
  doorio::door_input(keys.data(), length);
  keys.resize(std::strlen(keys.c_str()));
  const size_t first = keys.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return keys.substr(first, keys.find_last_not_of(' ') - first + 1);
}

bool ask_yes_no(const char* question, bool default_yes) {
  if (!doorio::door_next_token()) {
    doorio::door_ask_yes_no(question, default_yes ? 1 : 0);
    if (!doorio::door_next_token()) return default_yes;
  }
  return doorio::token()[0] == 'Y';
}

bool decimal_value(const char* word, int64_t* value) {
  const char* p = word;
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t v = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Ten digits reach at most 9999999999, which fits int64_t but not int, so callers must check
    // the range before narrowing.
    if (++digits > 10) return false;
    v = v * 10 + (*p - '0');
  }
  if (digits == 0 || *p != '\0') return false;
  *value = negative ? -v : v;
  return true;
}

}  // namespace dialogs
