// Reading the caller's answers in the dialogs: a word typed ahead at an
// earlier prompt answers the next question without showing it, and
// numbers are taken only when the whole word is one.
#pragma once
#include <cstdint>

namespace dialogs {

// The next word of the caller's answer, left in doorio::token(). A word
// still waiting in the last line is taken as it stands; otherwise question
// is printed (when given) and a line is read. False for an empty answer.
bool next_word(const char* question);

// The yes/no answer to question whose Enter default is default_yes: yes
// exactly when the word begins with "Y", the default without a word.
bool ask_yes_no(const char* question, bool default_yes);

// The decimal value of a whole word: an optional "-" and 1 to 10 digits,
// nothing else. False for any other word.
bool decimal_value(const char* word, int64_t* value);

}  // namespace dialogs
