// Writes the message file of a reply packet as an offline reader would:
// block 0 the board's identifier, then per reply a header block and the
// text in 128-byte blocks with 0xE3 line ends.
#include <cstdio>
#include <string>
#include <vector>

#include "host/file.h"
#include "qwk/qwk_header.h"
#include "tools/qwktool/qwktool.h"

namespace qwktool {

namespace {

std::vector<std::string> split(const std::string& s, char sep, size_t parts) {
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() + 1 < parts) {
    size_t at = s.find(sep, start);
    if (at == std::string::npos) break;
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(s.substr(start));
  return out;
}

std::string padded(std::string s) {
  s.resize((s.size() + qwk::kBlockSize - 1) / qwk::kBlockSize * qwk::kBlockSize, ' ');
  return s;
}

}  // namespace

int write_reply(const std::string& out_path, const std::string& bbsid, const std::vector<std::string>& messages,
                const std::string& from) {
  std::string file = padded(bbsid.empty() ? std::string(1, ' ') : bbsid);
  for (const std::string& m : messages) {
    std::vector<std::string> f = split(m, '|', 4);
    if (f.size() != 4) {
      std::fprintf(stderr, "qwktool: a message is \"CONF|TO|SUBJECT|TEXT\": %s\n", m.c_str());
      return 2;
    }
    std::string text;
    for (char c : f[3]) text += c == '\n' ? static_cast<char>(qwk::kLineEnd) : c;
    text += static_cast<char>(qwk::kLineEnd);
    text = padded(text);
    qwk::QwkMessageHeader h;
    // CONF, or CONF/REF for an answer to message REF.
    const std::vector<std::string> conf = split(f[0], '/', 2);
    h.status = ' ';
    h.number = conf[0];
    h.date = "12-20-26";
    h.time = "10:30";
    h.to = f[1];
    h.from = from;
    h.subject = f[2];
    h.reference = conf.size() > 1 ? conf[1] : "0";
    h.block_count = std::to_string(text.size() / qwk::kBlockSize + 1);
    h.conference = static_cast<uint16_t>(std::atoi(conf[0].c_str()));
    qwk::Block b = qwk::encode_header(h);
    file.append(reinterpret_cast<const char*>(b.data()), b.size());
    file += text;
  }
  if (!host::write_file(out_path, file)) {
    std::fprintf(stderr, "qwktool: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace qwktool
