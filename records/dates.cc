/*
 * Converts dates with two-digit years into four-digit forms; both conversions take the century
 * from full_year, so they share one window.
 */
#include "records/dates.h"

namespace records {
namespace {

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int full_year(std::string_view yy) {
  if (yy.size() != 2 || !digits(yy)) return -1;
  int v = (yy[0] - '0') * 10 + (yy[1] - '0');
  return v >= 80 ? 1900 + v : 2000 + v;
}

std::string packet_date(std::string_view today) {
  std::string head(today.substr(0, today.size() < 6 ? today.size() : 6));
  for (char& c : head)
    if (c == '/') c = '-';
  std::string_view rest = today.size() > 6 ? today.substr(6) : std::string_view();
  // "03/07/95" splits into "03-07-" and "95", giving "03-07-1995"; a rest without two leading
  // digits is appended unchanged.
  int year = rest.size() >= 2 ? full_year(rest.substr(0, 2)) : -1;
  return head + (year >= 0 ? std::to_string(year) : std::string(rest));
}

long yymmdd_value(std::string_view s) {
  if (s.size() < 6 || !digits(s.substr(0, 6))) return 0;
  long year = full_year(s.substr(0, 2));
  long month = (s[2] - '0') * 10 + (s[3] - '0');
  long day = (s[4] - '0') * 10 + (s[5] - '0');
  // Year first, so the numbers order as the dates do.
  return year * 10000 + month * 100 + day;
}

}  // namespace records
