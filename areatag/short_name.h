// Short conference names from Spitfire's long names, by the word-picking
// rule chosen on areatag's command line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace areatag {

constexpr int kConferenceRecordSize = 128;
constexpr int kNameLengthOffset = 3;
constexpr int kNameOffset = 4;
constexpr int kNameSize = 40;

// The word number as atoi reads it: leading blanks, an optional sign, the
// digits up to the first other character; no digits gives 0. Very long
// numbers stop growing instead of overflowing.
int parse_word_number(const char* text);

// The conference name of a record: the 40 name bytes ended at the length
// byte (a length above 40 keeps all 40) and at a NUL.
std::string conference_name(const uint8_t record[kConferenceRecordSize]);

// The short name for a long name and the word number n:
// n < 0: word |n| only (runs of blanks separate words; the last word when
//        there are fewer);
// n >= 0: from word n (words between single blanks; n 0 or 1 the whole name)
//         to the end, blanks made underscores. With fewer words than n the
//         name's last word is taken, as in one-word mode.
std::string short_name(std::string_view name, int n);

}  // namespace areatag
