// The areatag run: checks, then the conference file record by record.
#include "areatag/areatag.h"

#include <cstdint>

#include "areatag/short_name.h"
#include "host/file.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/status.h"

namespace areatag {
namespace {

constexpr char kListName[] = "CONFLIST.PEL";

const char* const kUsage[] = {
    "  Creates text file of short names for Spitfire conferences\n\n",
    "SYNTAX:\n",
    "  AREATAG conf_dat_file [-][word_number]\n",
    "  Where  conf_dat_file is path and name of SFMCONF.DAT,\n",
    "    and  word_number specifies the Nth word to use as short name\n",
    "         if word_number is negative, only one word for short name,\n",
    "         if word_number is positive, spaces replaced with underscores\n",
    "  Usually:  AREATAG \\SF\\SFMCONF.DAT\n\n",
};

// Reads one whole record; false at the end of the file (a partial record
// included) and, with *failed set, on a read error.
bool read_record(host::File& f, uint8_t* record, bool* failed) {
  int64_t got = 0;
  while (got < kConferenceRecordSize) {
    int64_t n = f.read(record + got, kConferenceRecordSize - got);
    if (n < 0) {
      *failed = true;
      return false;
    }
    if (n == 0) return false;
    got += n;
  }
  return true;
}

}  // namespace

std::string long_names_notice(const std::vector<LongName>& long_names) {
  if (long_names.empty()) return {};
  std::string text = "Longer than 12 characters (the door shows the first 12; edit CONFLIST.PEL to shorten):\n";
  for (const LongName& n : long_names) text += "  line " + std::to_string(n.line) + ": " + n.name + "\n";
  return text;
}

int run_areatag(const std::vector<std::string>& args, const std::string& dir, std::string* out,
                std::vector<LongName>* long_names) {
  *out += "\xfe AREATAG Utility for use with Pelorin\n";
  const std::string list_path = dir.empty() ? std::string(kListName) : host::join_path(dir, kListName);
  if (host::file_exists(list_path)) {
    *out += std::string(kListName) + " already exists.  Delete it if you wish to create a new one.\n";
    return 1;
  }
  if (args.empty()) {
    for (const char* line : kUsage) *out += line;
    return 1;
  }

  // The conference file is opened before the list is made, so a file that
  // cannot be read leaves no empty list behind.
  host::File conf;
  if (!conf.open(args[0], host::OpenMode::kRead)) {
    *out += "Unable to open " + host::Status::failed(conf.error(), args[0]).message() + "\n";
    return 1;
  }
  host::File list;
  if (!list.open(list_path, host::OpenMode::kCreateNew)) {
    *out += "Unable to create " + host::Status::failed(list.error(), kListName).message() + "\n";
    return 1;
  }

  const int n = args.size() > 1 ? parse_word_number(args[1].c_str()) : 0;
  int count = 0;
  bool failed = false;
  uint8_t record[kConferenceRecordSize];
  while (read_record(conf, record, &failed)) {
    ++count;
    const std::string name = short_name(conference_name(record), n);
    if (long_names != nullptr && name.size() > kDoorShortName) long_names->push_back({count, name});
    if (!list.write_all(name + "\r\n")) {
      failed = true;
      break;
    }
  }
  conf.close();
  list.close();
  if (failed) {
    // A list that stops part-way would give later conferences wrong names.
    host::remove_file(list_path);
    if (long_names != nullptr) long_names->clear();
    *out += "Unable to read " + args[0] + " or write " + std::string(kListName) + "; no list made.\n";
    return 1;
  }
  *out += std::to_string(count) + " Conference names listed in " + kListName + "\n";
  return 0;
}

}  // namespace areatag
