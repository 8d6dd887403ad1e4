/*
 * Turns overlong header fields into text lines, each field judged separately.
 */
#include "qwk/long_fields.h"

#include "qwk/qwk_header.h"

namespace qwk {
namespace {

void kludge(std::string& out, const char* key, std::string_view value, size_t field_size) {
  value = value.substr(0, value.find('\0'));
  // A value of exactly the field size still fits the header and gets no line.
  if (value.size() <= field_size) return;
  out += key;
  out += value;
  out += static_cast<char>(kLineEnd);
}

}  // namespace

std::string long_field_kludges(std::string_view to, std::string_view from, std::string_view subject) {
  std::string out;
  kludge(out, "To: ", to, kToSize);
  kludge(out, "From: ", from, kFromSize);
  kludge(out, "Subject: ", subject, kSubjectSize);
  // The closing empty line appears only after at least one field line.
  if (!out.empty()) out += static_cast<char>(kLineEnd);
  return out;
}

}  // namespace qwk
