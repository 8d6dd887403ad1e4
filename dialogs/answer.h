// Reading the caller's answers in the dialogs: a word typed ahead at an
// earlier prompt answers a yes/no question without showing it, numbers read
// as keys take no such word, and numbers are taken only when the whole
// answer is one.
#pragma once
#include <cstdint>
#include <string>

namespace dialogs {

// The keys typed after question is printed, at most length of them (a key
// beyond rings the bell and is dropped), blanks around them taken off. Read
// with door_input: words typed ahead at an earlier prompt are not taken.
std::string read_keys(const char* question, int length);

// The yes/no answer to question whose Enter default is default_yes: yes
// exactly when the word begins with "Y", the default without a word.
bool ask_yes_no(const char* question, bool default_yes);

// The decimal value of a whole word: an optional "-" and 1 to 10 digits,
// nothing else. False for any other word.
bool decimal_value(const char* word, int64_t* value);

}  // namespace dialogs
