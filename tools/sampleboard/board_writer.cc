// Writing a Board as Spitfire's files, the drop files and the door's home.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/file.h"
#include "host/fs.h"
#include "host/path.h"
#include "spitfire/message_base.h"
#include "tools/sampleboard/board.h"

namespace sampleboard {

namespace {

// Turns a Board into file images and writes them out. The record builders fill zeroed strings at
// fixed offsets, and write_board strings them together: directories first, since the files go into
// them, then the chosen directory texts and the records that hold them, the message bases, the
// drop files and, when a door home is set, its settings. The first failure sets *error and stops
// the run, leaving what was already written in place. *summary is filled only on success.
constexpr size_t kNodeDirField = 24;      // SFNODE.DAT message-base directory
constexpr size_t kBulletinDirField = 28;  // SFNODE.DAT bulletin directory
constexpr size_t kSettingField = 59;      // a PELORIN.CNF value
constexpr size_t kPackerField = 49;       // a PELORIN.CNF archiver command
constexpr size_t kAreaDirField = 60;      // SFFAREA.DAT directory

// Stores the low byte first, so 1000 becomes E8 03. It overwrites in place, so s must already hold
// at + 2 bytes.
void put16(std::string& s, size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Writes a length byte and then the text, so a field takes width + 1 bytes. Longer text is cut to
// width, and the replacement keeps the record's size, so later offsets stay put.
void put_text(std::string& s, size_t at, const std::string& text, size_t width) {
  const size_t n = std::min(text.size(), width);
  s[at] = static_cast<char>(n);
  s.replace(at + 1, n, text.substr(0, n));
}

std::string with_slash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// Only joins text: "." and ".." parts stay as given, and relative_to later compares these strings
// byte by byte.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return host::current_directory() + "/" + path;
}

// How the door reaches one of the board's directories: native when it fits
// the field, else relative to the door's home, else on the mapped drive.
struct PathChoice {
  std::string text;
  // True when text is a DOS path, which works only with the drive mapping that the summary then
  // asks for.
  bool needs_drive = false;
};

std::string relative_to(const std::string& from_dir, const std::string& to_dir) {
  // Both absolute and ending in "/": strip the common leading directories.
  size_t common = 0;
  for (size_t i = 0; i < std::min(from_dir.size(), to_dir.size()) && from_dir[i] == to_dir[i]; ++i) {
    // The common part moves only at a slash, so /b/main/ and /b/msgs/ share /b/ and not /b/m.
    if (from_dir[i] == '/') common = i + 1;
  }
  std::string rel;
  // Each slash left in from_dir is one directory to climb: from /b/door/ to /b/msgs/ gives
  // ../msgs/.
  for (size_t i = common; i < from_dir.size(); ++i) {
    if (from_dir[i] == '/') rel += "../";
  }
  return rel + to_dir.substr(common);
}

// A native path of exactly width bytes is kept. With a width of 24, a path of 25 bytes goes on to
// the relative form, and without a door home straight to the DOS path.
PathChoice choose_path(const Options& o, const std::string& native_dir, const std::string& dos_dir, size_t width) {
  if (o.dos_paths) return {dos_dir, true};
  if (native_dir.size() <= width) return {native_dir, false};
  if (!o.door_home.empty()) {
    const std::string rel = relative_to(with_slash(absolute(o.door_home)), native_dir);
    if (rel.size() <= width) return {rel, false};
  }
  return {dos_dir, true};
}

bool write(const std::string& path, const std::string& bytes, std::string* error) {
  if (host::write_file(path, bytes)) return true;
  *error = "cannot write " + path;
  return false;
}

// Makes path and the directories above it that are missing.
bool make_dir(const std::string& path, std::string* error) {
  // The search starts at 1 to pass over the leading slash, so the root is never created. For /a/b/
  // the loop handles /a and /a/b.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    // Testing for the directory first lets the tool run again over a board that already exists.
    if (!host::is_directory(part) && !host::make_directory(part)) {
      *error = "cannot create directory " + part;
      return false;
    }
  }
  if (host::is_directory(path) || host::make_directory(path)) return true;
  *error = "cannot create directory " + path;
  return false;
}

// Records carry no number of their own: a user's position in the file is the record number that
// Board::caller and the last-read list use.
std::string users_file(const Board& b) {
  std::string out;
  for (const User& u : b.users) {
    std::string rec(315, '\0');
    put_text(rec, 0, u.name, 30);
    for (int n : u.queued) {
      // Conference n is bit n % 8 of byte 156 + n / 8, so 1, 3 and 4 together make 26 in byte 156.
      // Numbers outside 0-255 would fall beyond the 32-byte map and are skipped.
      if (n >= 0 && n < 256) rec[156 + n / 8] = static_cast<char>(rec[156 + n / 8] | (1 << (n % 8)));
    }
    out += rec;
  }
  return out;
}

std::string conference_file(const Board& b) {
  std::string out;
  for (const Conference& c : b.conferences) {
    std::string rec(128, '\0');
    put16(rec, 0, c.level);
    rec[2] = static_cast<char>(c.echo);
    // Length byte and 40 characters fill offsets 3 to 43, which is why the next flag sits at 44.
    put_text(rec, 3, c.name, 40);
    rec[44] = static_cast<char>(c.access_kind);
    rec[45] = static_cast<char>(c.public_flag);
    out += rec;
  }
  return out;
}

std::string sfdoors_file(const Board& b) {
  const User& u = b.users[b.caller];
  // One element more than the 30 lines written, so that an index equals its line number; element 0
  // is not used.
  std::string lines[31];
  lines[1] = "COM0";
  lines[2] = "38400";
  lines[10] = u.name;
  lines[15] = std::to_string(u.security);
  lines[22] = "1";        // the caller's conference on the BBS
  lines[27] = "1048576";  // daily download allowance in bytes
  lines[29] = "3400";     // download kilobytes
  lines[30] = "120";      // upload kilobytes
  std::string out;
  // Lines without a value still go out as "0", since leaving one out would shift those after it.
  for (int i = 1; i <= 30; ++i) out += (lines[i].empty() ? "0" : lines[i]) + "\r\n";
  return out;
}

std::string door_sys(const Board& b, int port, const std::string& main_dir, const std::string& gen_dir) {
  const User& u = b.users[b.caller];
  const std::string lines[] = {
      "COM" + std::to_string(port) + ":",
      "38400",
      "8",
      "1",
      "38400",
      "Y",
      "N",
      "N",
      "N",
      u.name,
      "Springfield, USA",
      "555-555-0101",
      "555-555-0102",
      "SECRET",
      std::to_string(u.security),
      "12",
      "12-01-26",
      "3600",
      "60",
      "GR",
      "23",
      "N",
      "1,3,4",
      "1",
      "12-31-99",
      std::to_string(b.caller),
      "Z",
      "3",
      "7",
      "0",
      "9999",
      "01-01-70",
      main_dir,
      gen_dir,
      b.users[0].name,
      "Joe",
      "00:00",
      "Y",
      "Y",
      "Y",
      "7",
      "0",
      "12-01-26",
      "10:00",
      "09:00",
      "9999",
      "0",
      "120",
      "3400",
      "Sample caller",
      "0",
      "0",
  };
  // A line's meaning is its position alone, so one string too many or too few would shift the
  // rest; this stops the build unless there are 52.
  static_assert(sizeof lines / sizeof lines[0] == 52);
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// One SFFAREA.DAT record.
std::string area_record(const std::string& name, int level, const std::string& dir, int lower, int exact,
                        int excluded) {
  std::string rec(256, '\0');
  put16(rec, 0, level);
  put_text(rec, 2, name, 40);
  put_text(rec, 43, dir, kAreaDirField);
  rec[165] = static_cast<char>(lower);
  rec[166] = static_cast<char>(exact);
  rec[167] = static_cast<char>(excluded);
  return rec;
}

// An SFFILES.BBS line: name to offset 17, a comma, the size in k, the date
// MM-DD-YY at offset 23, then description fields separated by 02.
std::string file_line(const std::string& name, int size, const std::string& date, const std::string& description) {
  std::string line = name;
  // Pads a short name and cuts a long one, so the comma lands at offset 17 in either case.
  line.resize(17, ' ');
  char size_text[16];
  // The piece must be six characters to put the date at 23: 123 gives ", 123 ", and the remainder
  // keeps the number to four digits.
  std::snprintf(size_text, sizeof size_text, ",%4d ", size % 10000);  // kilobytes
  return line + size_text + date + "\x02" + description + "\r\n";
}

struct BaseFiles {
  std::string dat, ptr, idx, lmr;
};

// One conference's four files, built in memory and written with one write each.
BaseFiles base_files(const Base& base, int conference) {
  BaseFiles f;
  const size_t n = base.messages.size();
  f.ptr.reserve(n * spitfire::kHeaderRecordSize);
  f.idx.reserve(n * spitfire::kIndexRecordSize);
  // Headers stay decoded until all messages are seen, because a later reply still changes the
  // thread fields of an earlier one. Encoding therefore has its own loop below.
  std::vector<spitfire::MessageHeaderRecord> headers(n);
  std::vector<spitfire::MessageIndexRecord> index(n);
  for (size_t i = 0; i < n; ++i) {
    const Message& m = base.messages[i];
    spitfire::MessageHeaderRecord& h = headers[i];
    std::memcpy(h.date, m.date.data(), std::min<size_t>(8, m.date.size()));
    std::memcpy(h.time, m.time.data(), std::min<size_t>(8, m.time.size()));
    h.from.set(m.from);
    h.to.set(m.to);
    h.to_copy.set(m.to);
    h.subject.set(m.subject);
    h.echo_flag = m.echo;
    h.private_flag = m.priv;
    h.deleted_flag = m.deleted;
    h.received_flag = m.received;
    h.conference = static_cast<uint16_t>(conference);
    h.number = m.number;
    h.thread_number = m.number;
    h.poster_mark.set(m.poster_mark);
    if (m.reply_to > 0) {
      // Numbers ascend: the answered message is found by binary search.
      auto it = std::lower_bound(base.messages.begin(), base.messages.begin() + static_cast<long>(i), m.reply_to,
                                 [](const Message& a, int32_t v) { return a.number < v; });
      // The search returns the first number not below the one wanted, so asking for 5 among 1, 2
      // and 7 finds 7. Without an exact match the message keeps its own thread.
      if (it != base.messages.begin() + static_cast<long>(i) && it->number == m.reply_to) {
        spitfire::MessageHeaderRecord& answered = headers[static_cast<size_t>(it - base.messages.begin())];
        // Taking over the thread number, not the message number, keeps chains together: on the
        // small board 4 answers 3 and 12 answers 4, and both get thread 3.
        h.thread_number = answered.thread_number;
        h.thread_flag = 1;
        // Must come before the flag is set: only a message not yet in a thread becomes its start,
        // so 3 does and 4 does not.
        if (answered.thread_flag == 0) answered.thread_start = 1;
        answered.thread_flag = 1;
      }
    }
    // The text in blocks of 127.
    const size_t blocks = (m.text.size() + 126) / 127;
    // Taken before the text is appended, so the size so far gives the number of this message's
    // first block.
    h.first_block = static_cast<uint16_t>(f.dat.size() / spitfire::kTextBlockSize);
    h.block_count = static_cast<uint16_t>(blocks);
    for (size_t blk = 0; blk < blocks; ++blk) {
      const size_t used = std::min<size_t>(127, m.text.size() - blk * 127);
      // A count byte and 127 bytes of text or zeros make each block 128 long, so the next one
      // starts on a boundary. A 200-byte text gives counts of 127 and 73.
      f.dat += static_cast<char>(used);
      f.dat.append(m.text, blk * 127, used);
      f.dat.append(127 - used, '\0');
    }
    index[i].from_crc = 0;
    index[i].to_crc = 0;
    index[i].number = m.number;
    // Copied after the reply step, so the index holds the thread that was taken over.
    index[i].thread_number = h.thread_number;
  }
  // One buffer serves both encoders, so an index record must not be larger than a header record.
  uint8_t buf[spitfire::kHeaderRecordSize];
  for (size_t i = 0; i < n; ++i) {
    spitfire::encode_header(headers[i], buf);
    f.ptr.append(reinterpret_cast<char*>(buf), spitfire::kHeaderRecordSize);
    spitfire::encode_index(index[i], buf);
    f.idx.append(reinterpret_cast<char*>(buf), spitfire::kIndexRecordSize);
  }
  for (int32_t v : base.last_read) {
    // Four bytes per user, low byte first: 1004 is stored as EC 03 00 00.
    for (int s = 0; s < 4; ++s) f.lmr += static_cast<char>((static_cast<uint32_t>(v) >> (8 * s)) & 0xFF);
  }
  return f;
}

// Copies one level only, passing over subdirectories and names that start with a dot. *copied is
// added to, not reset, so it must start at 0.
bool copy_data_files(const std::string& from, const std::string& to, int* copied, std::string* error) {
  for (const host::DirEntry& e : host::list_directory(from)) {
    if (!e.regular || e.name.empty() || e.name[0] == '.') continue;
    std::string bytes;
    if (!host::read_file(host::join_path(from, e.name), &bytes)) {
      *error = "cannot read " + host::join_path(from, e.name);
      return false;
    }
    if (!write(host::join_path(to, e.name), bytes, error)) return false;
    ++*copied;
  }
  return true;
}

std::string setting_path(const std::string& native, const std::string& dos, bool dos_paths,
                         const std::string& fallback) {
  if (dos_paths) return dos;
  if (native.size() <= kSettingField) return native;
  return fallback;
}

}  // namespace

bool write_board(const Options& o, const Board& b, std::string* summary, std::string* error) {
  // Absolute and ending in a slash: the paths below are made by plain joining, and relative_to
  // needs both properties.
  const std::string dir = with_slash(absolute(o.dir));
  const std::string gen = dir + "gen/", main = dir + "main/", msgs = dir + "msgs/", bull = dir + "bull/";
  const std::string files1 = dir + "files/uploads/", files2 = dir + "files/sysop/", files3 = dir + "files/cdrom/";
  // files/ itself is not listed, because make_dir creates the missing parents of files/uploads/.
  for (const std::string& d : {dir, gen, main, msgs, bull, dir + "com1/", files1, files2, files3}) {
    if (!make_dir(d, error)) return false;
  }

  // SFNODE.DAT: the directories must fit their fields.
  const std::string drive = std::string(1, o.drive) + ":\\";
  const PathChoice msg_dir = choose_path(o, msgs, drive + "MSGS\\", kNodeDirField);
  const PathChoice bull_dir = choose_path(o, bull, drive + "BULL\\", kBulletinDirField);
  std::string node(512, '\0');
  put_text(node, 47, bull_dir.text, kBulletinDirField);
  put_text(node, 105, msg_dir.text, kNodeDirField);
  std::string system(512, '\0');
  put16(system, 15, b.sysop_level);

  // The chain stops at the first failed write, so *error names that file.
  if (!write(gen + "SFNODE.DAT", node, error) || !write(gen + "SFMCONF.DAT", conference_file(b), error) ||
      !write(gen + "SFDOORS.DAT", sfdoors_file(b), error) || !write(main + "SFSYSTEM.DAT", system, error) ||
      !write(main + "SFUSERS.DAT", users_file(b), error) ||
      !write(bull + "BULLET1.BBS", "Welcome to the sample board.\r\nBe kind to each other.\r\n", error) ||
      !write(bull + "BULLET2.BBS", "Board rules, plain.\r\n", error) ||
      !write(bull + "BULLET2.CLR", "\x1b[1;33mBoard rules, in colour.\x1b[0m\r\n", error) ||
      !write(bull + "BULLET4.BBS", "After a gap: never reached by the bulletin scan.\r\n", error)) {
    return false;
  }

  // File areas: an open one, a sysop-level one and one left out of scans.
  const PathChoice area1 = choose_path(o, files1, drive + "FILES\\UPLOADS\\", kAreaDirField);
  const PathChoice area2 = choose_path(o, files2, drive + "FILES\\SYSOP\\", kAreaDirField);
  const PathChoice area3 = choose_path(o, files3, drive + "FILES\\CDROM\\", kAreaDirField);
  const std::string areas = area_record("Uploads", 10, area1.text, 0, 0, 0) +
                            area_record("Sysop Files", 100, area2.text, 0, 0, 0) +
                            area_record("CD-ROM", 0, area3.text, 0, 0, 1);
  // The literal after "reader" is split because the f of "for" is a hex digit and would otherwise
  // become part of the \x02 escape.
  if (!write(gen + "SFFAREA.DAT", areas, error) ||
      !write(files1 + "SFFILES.BBS",
             file_line("QWKREAD.ZIP", 123, "12-01-26",
                       "An offline mail reader\x02"
                       "for DOS") +
                 file_line("OLDGAME.ZIP", 54, "01-05-25", "An old game") + "This line describes no file\r\n" +
                 file_line("NEWS.TXT", 2, "11-30-26", "Board news"),
             error) ||
      !write(files2 + "SFFILES.BBS", file_line("SYSOP.ZIP", 999, "12-01-26", "Sysop tools"), error) ||
      !write(files3 + "SFFILES.BBS", file_line("DISC.ISO", 9999, "12-01-26", "Never scanned"), error)) {
    return false;
  }

  int64_t total = 0;
  int bases = 0;
  for (size_t c = 0; c < b.bases.size(); ++c) {
    const int n = static_cast<int>(c + 1);
    // Numbers are padded to two digits only: SFMSG01, SFMSG12, SFMSG255.
    const std::string name = msgs + (n < 10 ? "SFMSG0" : "SFMSG") + std::to_string(n);
    // Built inside the loop so that only one base's files are held in memory at a time.
    const BaseFiles f = base_files(b.bases[c], n);
    if (!write(name + ".DAT", f.dat, error) || !write(name + ".PTR", f.ptr, error) ||
        !write(name + ".IDX", f.idx, error) || !write(name + ".LMR", f.lmr, error)) {
      return false;
    }
    total += static_cast<int64_t>(b.bases[c].messages.size());
    ++bases;
  }

  // Drop files: directories end in "/" (or "\" as DOS paths).
  const std::string main_text = o.dos_paths ? drive + "MAIN\\" : main;
  const std::string gen_text = o.dos_paths ? drive + "GEN\\" : gen;
  // Both drop files describe the same caller and directories; they differ only in the port on the
  // first line.
  if (!write(dir + "DOOR.SYS", door_sys(b, 0, main_text, gen_text), error) ||
      !write(dir + "com1/DOOR.SYS", door_sys(b, 1, main_text, gen_text), error)) {
    return false;
  }

  const bool needs_drive = o.dos_paths || msg_dir.needs_drive || bull_dir.needs_drive || area1.needs_drive ||
                           area2.needs_drive || area3.needs_drive;
  const User& caller = b.users[b.caller];
  std::string s;
  s += "sampleboard: wrote " + dir + "\n";
  s += "  gen:      " + gen + " (SFMCONF.DAT " + std::to_string(b.conferences.size()) +
       " conferences, SFNODE.DAT, SFDOORS.DAT, SFFAREA.DAT 3 file areas)\n";
  s += "  main:     " + main + " (SFSYSTEM.DAT sysop level " + std::to_string(b.sysop_level) + ", SFUSERS.DAT " +
       std::to_string(b.users.size()) + " users)\n";
  s += "  messages: " + msgs + " (" + std::to_string(total) + " messages in " + std::to_string(bases) +
       " bases; SFNODE.DAT names " + msg_dir.text + ")\n";
  s += "  drop:     " + dir + "DOOR.SYS (COM0:, local), " + dir + "com1/DOOR.SYS (COM1:)\n";
  s += "  caller:   " + caller.name + ", record " + std::to_string(b.caller) + ", security " +
       std::to_string(caller.security) + "\n";

  bool needs_path = false;
  if (!o.door_home.empty()) {
    const std::string home = with_slash(absolute(o.door_home));
    if (!make_dir(home, error) || !make_dir(home + "local/", error)) return false;
    int copied = 0;
    // Copying comes before the generated settings are written, so a PELORIN.CNF among the copied
    // files is replaced by the one below.
    if (!o.data_dir.empty() && !copy_data_files(o.data_dir, home, &copied, error)) return false;
    // The native path is used whatever dos_paths says; a path over 59 bytes gives way to plain
    // "local/".
    const std::string local = setting_path(home + "local/", "", false, "local/");
    std::string cnf;
    cnf += "BBSNAME=Pelorin Sample Board\r\n";
    cnf += "BBSCITY=Springfield, USA\r\n";
    cnf += "BBSPHONE=555-555-0100\r\n";
    cnf += "SYSOPNOM=" + b.users[0].name + "\r\n";
    cnf += "BBSID=SAMPLE\r\n";
    cnf += "PRIORITY=NO\r\n";
    cnf += "PACK1=ZIP\r\n";
    // The door cuts a longer command to its field: fall back to the bare
    // name, found through PATH.
    std::string pelzip = o.pelzip;
    // The 3 stands for " -a" or " -x", so a command of 46 bytes fits and one of 47 falls back.
    if (pelzip.size() + 3 > kPackerField) {
      pelzip = "pelzip";
      needs_path = true;
    }
    cnf += "PACK1QWK=" + pelzip + " -a\r\n";
    cnf += "PACK1REP=" + pelzip + " -x\r\n";
    cnf += "LOCALDIR=" + local + "\r\n";
    cnf += "FORCED=1\r\n";
    cnf += "DEFAULT=1,3\r\n";
    if (!write(home + "PELORIN.CNF", cnf, error)) return false;
    if (o.conflist) {
      std::string list;
      for (const Conference& c : b.conferences) list += c.short_name + "\r\n";
      if (!write(home + "CONFLIST.PEL", list, error)) return false;
    }
    s += "  home:     " + home + " (PELORIN.CNF, " + std::to_string(copied) + " data files" +
         (o.conflist ? ", CONFLIST.PEL" : "") + ")\n";
  }
  if (needs_path) s += "  needs:    pelzip on PATH (" + o.pelzip + " is too long for PELORIN.CNF)\n";
  // The mapping names the board directory without its final slash, so with drive C and /tmp/b/ the
  // line ends in PELORIN_DRIVE_C=/tmp/b.
  if (needs_drive)
    s += std::string("  needs:    PELORIN_DRIVE_") + o.drive + "=" + dir.substr(0, dir.size() - 1) + "\n";
  *summary = s;
  return true;
}

}  // namespace sampleboard
