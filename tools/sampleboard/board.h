// What sampleboard writes: the options, the board's content as plain
// records, and the writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sampleboard {

struct Options {
  std::string dir;    // the board directory (made when missing)
  int64_t large = 0;  // 0: the small hand-made board; else this many messages
  uint64_t seed = 1;
  int conferences = 0;            // large mode: 1-255 (default 255)
  std::string door_home;          // when set: data files and PELORIN.CNF go here
  std::string data_dir;           // where the sysop's files are copied from
  std::string pelzip = "pelzip";  // archiver named in PELORIN.CNF
  bool dos_paths = false;         // drop files and SFNODE.DAT name DOS paths (PELORIN_DRIVE_<drive>=dir)
  char drive = 'C';               // the drive letter of those DOS paths
  bool conflist = false;          // also write CONFLIST.PEL into the door home
};

struct User {
  std::string name;
  int security = 0;
  std::vector<int> queued;  // conferences in the BBS's queue (SFUSERS.DAT offset 156)
};

struct Conference {
  std::string name;
  int16_t level = 0;
  uint8_t echo = 0;
  uint8_t access_kind = 0;  // 1: exact level
  uint8_t public_flag = 0;
  std::string short_name;  // for CONFLIST.PEL
};

struct Message {
  std::string date = "12-01-26";  // MM-DD-YY
  std::string time = "10:00:00";
  std::string from, to, subject;
  std::string text;  // line ends as 01 + blank
  int32_t number = 0;
  int32_t reply_to = 0;  // number answered, 0 for none
  uint8_t echo = 0, priv = 0, deleted = 0, received = 0;
  std::string poster_mark;
};

struct Base {
  std::vector<Message> messages;   // ascending numbers
  std::vector<int32_t> last_read;  // by user record
};

struct Board {
  std::vector<User> users;  // record 0 is the sysop
  int caller = 1;           // the drop file's user record
  int16_t sysop_level = 100;
  std::vector<Conference> conferences;
  std::vector<Base> bases;  // one per conference
};

// The small board: six conferences with every kind of message.
Board small_board(uint64_t seed);
// The texts of the large board's messages.
enum class Texts {
  kWords,  // 20 to about 420 bytes of words in lines of up to 70 characters
  kHard,   // about 860 bytes weighted to the line-wrap corners: lines of 72
           // to 82 columns, long runs without blanks, empty lines, double blanks
};
// The large board: messages spread over conferences, seeded.
Board large_board(int64_t messages, int conferences, uint64_t seed, Texts texts = Texts::kWords);

// Writes the board; false with *error set on failure. *summary gets the
// short report printed by the tool.
bool write_board(const Options& options, const Board& board, std::string* summary, std::string* error);

// A small seeded generator (splitmix64): the same seed gives the same board.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  uint64_t below(uint64_t n) { return n == 0 ? 0 : next() % n; }

 private:
  uint64_t state_;
};

}  // namespace sampleboard
