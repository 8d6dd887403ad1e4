// Reads a conference straight from the board's files, so a sysop can see
// what posting wrote without the BBS.
#include <cstdio>
#include <string>

#include "host/file.h"
#include "spitfire/message_base.h"
#include "tools/qwktool/qwktool.h"

namespace qwktool {

namespace {

// Makes one line of the text: line ends become " / " and bytes outside 0x20 to 0x7E are dropped.
// The limit is tested before adding, so a line end at 69 of 70 characters gives 72.
std::string printable(std::string_view text, size_t max) {
  std::string out;
  for (char c : text) {
    if (out.size() >= max) break;
    unsigned char u = static_cast<unsigned char>(c);
    if (u == spitfire::kLineEnd) {
      out += " / ";
    } else if (u >= 0x20 && u < 0x7F) {
      out += c;
    }
  }
  return out;
}

}  // namespace

int show_base(const std::string& prefix, int conference, int limit) {
  char num[16];
  // Pads to two digits: conference 1 with prefix SFMSG opens SFMSG01.PTR and SFMSG01.DAT.
  std::snprintf(num, sizeof num, "%02d", conference);
  std::string base = prefix + num;
  host::File ptr, dat;
  if (!ptr.open(base + ".PTR", host::OpenMode::kRead) || !dat.open(base + ".DAT", host::OpenMode::kRead)) {
    std::fprintf(stderr, "qwktool: cannot open %s.PTR/.DAT\n", base.c_str());
    return 1;
  }
  // The .PTR file is a row of fixed-size headers, so its size gives the count; the division
  // ignores an incomplete record at the end.
  int64_t records = ptr.size() / spitfire::kHeaderRecordSize;
  // With 25 records and a limit of 10, first is 15 and records 15 to 24 are shown, oldest first.
  int64_t first = records > limit ? records - limit : 0;
  std::printf("--- conference %d: %lld messages\n", conference, static_cast<long long>(records));
  for (int64_t i = first; i < records; ++i) {
    uint8_t raw[spitfire::kHeaderRecordSize];
    // A failed seek or short read ends the list early, and the exit code is still 0.
    if (!ptr.seek(i * spitfire::kHeaderRecordSize) || ptr.read(raw, sizeof raw) != spitfire::kHeaderRecordSize) {
      break;
    }
    spitfire::MessageHeaderRecord h = spitfire::decode_header(raw);
    std::string text = spitfire::read_message_text(dat, h);
    // The header fields are printed with explicit lengths, so they need no terminating zero; date
    // and time are cut at 8 characters.
    std::printf("#%d thread %d %.8s %.8s from %.*s to %.*s: %.*s%s%s%s\n    %s\n", h.number, h.thread_number, h.date,
                h.time, static_cast<int>(h.from.text().size()), h.from.text().data(),
                static_cast<int>(h.to.text().size()), h.to.text().data(), static_cast<int>(h.subject.text().size()),
                h.subject.text().data(), h.private_flag ? " [private]" : "", h.thread_flag ? " [thread]" : "",
                h.received_flag ? " [received]" : "", printable(text, 70).c_str());
  }
  return 0;
}

}  // namespace qwktool
