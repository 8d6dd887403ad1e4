// Dates as the board, USERS.PEL and the packet files hold them. The BBS and
// USERS.PEL store two-digit years; they are read in a century window (80-99:
// 1980-1999, 00-79: 2000-2079).
#pragma once
#include <string>
#include <string_view>

namespace records {

// Full year of a two-digit year text ("95" -> 1995, "26" -> 2026); -1 when
// the text is not two digits.
int full_year(std::string_view yy);

// CONTROL.DAT's packet date: today (MM/DD/YY) as MM-DD-YYYY.
std::string packet_date(std::string_view today);

// A stored YYMMDD date as the number YYYYMMDD; 0 when it is not six digits
// (a caller who never took a packet).
long yymmdd_value(std::string_view yymmdd);

}  // namespace records
