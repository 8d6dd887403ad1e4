// sampleboard DIR [--large N] [--seed S] [--conferences C] [--door-home DIR]
//             [--data DIR] [--pelzip PATH] [--dos-paths] [--drive X] [--conflist]
//             [--hard-texts]
// Writes a Spitfire board for tests and benchmarks; the same options give
// the same files.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sampleboard/board.h"

namespace {

// Turns the command line into Options, builds the small or the large board from them and hands it
// to write_board. Arguments are read in one pass, and what matches no option ends in the usage
// text. The limits are checked after that pass, so options may come in any order. The exit code is
// 2 for bad arguments, 1 when writing fails and 0 on success.
void usage() {
  std::fputs(
      "usage: sampleboard DIR [--large N] [--seed S] [--conferences C]\n"
      "                   [--door-home DIR] [--data DIR] [--pelzip PATH] [--dos-paths] [--drive X]\n"
      "                   [--conflist] [--hard-texts]\n"
      "  DIR             the board directory (gen/, main/, msgs/, DOOR.SYS)\n"
      "  --large N       N messages spread over the conferences (default: the small board)\n"
      "  --seed S        seed of the generated content (default 1)\n"
      "  --conferences C conferences of the large board, 1-255 (default 255)\n"
      "  --door-home DIR copy the sysop's data files there and write PELORIN.CNF\n"
      "  --data DIR      where the data files come from (default: the source tree's data/)\n"
      "  --pelzip PATH   the archiver PELORIN.CNF names (default pelzip)\n"
      "  --dos-paths     name DOS paths (C:\\MAIN\\...) in the drop files and SFNODE.DAT\n"
      "  --drive X       the drive letter of DOS paths (default C; map PELORIN_DRIVE_X=DIR)\n"
      "  --conflist      also write CONFLIST.PEL into the door home\n"
      "  --hard-texts    large board: about 860 bytes a message of lines at the wrap column,\n"
      "                  long runs without blanks, empty lines and double blanks\n",
      stderr);
}

// Takes a whole decimal number of zero or more; "", "12x" and "-1" are refused and leave *out
// unchanged.
bool number(const char* text, int64_t* out) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || v < 0) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sampleboard::Options o;
  // The default comes from a macro set by the build; --data replaces it.
  o.data_dir = PELORIN_DATA_DIR;
  int64_t conferences = 255;
  sampleboard::Texts texts = sampleboard::Texts::kWords;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps past the next argument just when it is a valid number. Otherwise the option's
    // condition fails, the later branches do not match either, and the usage text follows.
    auto value = [&](int64_t* out) {
      if (i + 1 >= argc || !number(argv[i + 1], out)) return false;
      ++i;
      return true;
    };
    int64_t v = 0;
    if (a == "--large" && value(&v)) {
      // 0 is accepted and selects the small board, as if the option were absent.
      o.large = v;
    } else if (a == "--seed" && value(&v)) {
      o.seed = static_cast<uint64_t>(v);
    } else if (a == "--conferences" && value(&v)) {
      conferences = v;
    } else if (a == "--door-home" && i + 1 < argc) {
      o.door_home = argv[++i];
    } else if (a == "--data" && i + 1 < argc) {
      o.data_dir = argv[++i];
    } else if (a == "--pelzip" && i + 1 < argc) {
      o.pelzip = argv[++i];
    } else if (a == "--drive" && i + 1 < argc && std::isalpha(static_cast<unsigned char>(argv[i + 1][0])) &&
               argv[i + 1][1] == '\0') {
      // The condition has checked for a single letter, so "d" is stored as D and "D:" is refused.
      o.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(argv[++i][0])));
    } else if (a == "--dos-paths") {
      o.dos_paths = true;
    } else if (a == "--conflist") {
      o.conflist = true;
    } else if (a == "--hard-texts") {
      texts = sampleboard::Texts::kHard;
    } else if (o.dir.empty() && !a.empty() && a[0] != '-') {
      // Just one directory is taken; a second bare argument falls through to the usage text.
      o.dir = a;
    } else {
      usage();
      return 2;
    }
  }
  // Checked for the small board too. The lower limit keeps large_board from dividing by zero.
  if (o.dir.empty() || conferences < 1 || conferences > 255) {
    usage();
    return 2;
  }
  // Messages are spread evenly, so this total keeps each base at 60000 or fewer, where large_board
  // can still give a message one block. With 255 conferences the limit is 15,300,000.
  if (o.large > conferences * 60000) {
    std::fprintf(stderr, "sampleboard: at most 60000 messages per conference\n");
    return 2;
  }
  const sampleboard::Board board = o.large > 0
                                       ? sampleboard::large_board(o.large, static_cast<int>(conferences), o.seed, texts)
                                       : sampleboard::small_board(o.seed);
  std::string summary, error;
  if (!sampleboard::write_board(o, board, &summary, &error)) {
    std::fprintf(stderr, "sampleboard: %s\n", error.c_str());
    return 1;
  }
  // The report goes to stdout and errors to stderr, so the two can be redirected apart.
  std::fputs(summary.c_str(), stdout);
  return 0;
}
