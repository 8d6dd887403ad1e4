// Extraction writes each member to a fresh temporary file in the target
// directory and renames it into place: an existing name (or a link planted
// under it) is replaced, never written through, and a member that fails
// half-way leaves nothing behind.
#include "tools/pelzip/extract.h"

#include <archive.h>
#include <archive_entry.h>

#include <vector>

#include "host/file.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/status.h"
#include "tools/pelzip/archive_io.h"
#include "tools/pelzip/member_name.h"

namespace pelzip {
namespace {

constexpr int64_t kBlock = 20480;

// Creates a temporary file in dir that nobody else has.
bool create_temp(const std::string& dir, host::File* file, std::string* path) {
  // A leftover .pelzip-0.tmp makes the next try .pelzip-1.tmp, up to 999. A failure with no file
  // of that name, such as a directory that cannot be written, would repeat for each number, so it
  // ends the search.
  for (int i = 0; i < 1000; ++i) {
    *path = host::join_path(dir, ".pelzip-" + std::to_string(i) + ".tmp");
    if (file->open(*path, host::OpenMode::kCreateNew)) return true;
    if (!host::file_exists(*path)) return false;  // not a name clash: give up
  }
  return false;
}

// Wording for a refused member. The hard link test comes first because such an entry can carry an
// ordinary file type, which the switch would call a special file.
const char* kind_of(struct archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return "hard link";
  switch (archive_entry_filetype(entry)) {
    case AE_IFLNK:
      return "symbolic link";
    case AE_IFCHR:
    case AE_IFBLK:
      return "device";
    case AE_IFIFO:
      return "named pipe";
    case AE_IFSOCK:
      return "socket";
    default:
      return "special file";
  }
}

// kRefused costs only the one member and the caller goes on to the next; kStop ends the whole
// extraction. Both lead to exit code 1.
enum class Outcome { kWritten, kRefused, kStop };

// Copies the member's data into dir/name. kStop when the archive is damaged
// or the size bound is reached: nothing after it can be trusted.
Outcome write_member(struct archive* a, const std::string& dir, const std::string& name, int64_t* total,
                     std::string* messages) {
  host::File out;
  std::string temp;
  if (!create_temp(dir, &out, &temp)) {
    *messages += "pelzip: cannot create a file in " + host::Status::from_errno(dir).message() + "\n";
    return Outcome::kStop;
  }
  std::vector<char> buf(kBlock);
  Outcome outcome = Outcome::kWritten;
  for (;;) {
    la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      const char* e = archive_error_string(a);
      *messages += "pelzip: " + name + ": damaged member (" + (e ? e : "read error") + ")\n";
      outcome = Outcome::kStop;
      break;
    }
    if (*total + n > kMaxTotalBytes) {
      *messages += "pelzip: " + name + ": refused, the archive unpacks to more than " +
                   std::to_string(kMaxTotalBytes >> 20) + " MiB\n";
      outcome = Outcome::kStop;
      break;
    }
    *total += n;
    if (out.write(buf.data(), n) != n) {
      *messages += "pelzip: " + name + ": write error: " + host::error_text(out.error()) + "\n";
      outcome = Outcome::kStop;
      break;
    }
  }
  out.close();
  if (outcome == Outcome::kWritten && !host::rename_file(temp, host::join_path(dir, name))) {
    *messages += "pelzip: " + name + ": refused, cannot replace it: " + host::Status::from_errno().message() + "\n";
    outcome = Outcome::kRefused;
  }
  if (outcome != Outcome::kWritten) host::remove_file(temp);
  return outcome;
}

}  // namespace

int extract_archive(const std::string& packet, const std::string& dir, std::string* messages) {
  if (!host::is_directory(dir)) {
    *messages += "pelzip: " + dir + " is not a directory\n";
    return 1;
  }
  host::File in;
  if (!in.open(packet, host::OpenMode::kRead)) {
    *messages += "pelzip: cannot open " + host::Status::failed(in.error(), packet).message() + "\n";
    return 1;
  }
  ReadSource source{&in, {}};
  std::string error;
  struct archive* a = open_zip_reader(&source, &error);
  if (a == nullptr) {
    *messages += "pelzip: " + packet + ": " + error + "\n";
    return 1;
  }

  bool refused = false;
  int members = 0;
  int64_t total = 0;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      const char* e = archive_error_string(a);
      *messages += "pelzip: " + packet + ": damaged archive (" + (e ? e : "bad header") + ")\n";
      refused = true;
      break;
    }
    if (++members > kMaxMembers) {
      *messages += "pelzip: " + packet + ": refused, more than " + std::to_string(kMaxMembers) + " members\n";
      refused = true;
      break;
    }
    const char* stored_c = archive_entry_pathname(entry);
    std::string stored = stored_c ? stored_c : "";
    if (archive_entry_filetype(entry) == AE_IFDIR && archive_entry_hardlink(entry) == nullptr) {
      *messages += "pelzip: " + stored + ": directory skipped\n";
      continue;
    }
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr ||
        archive_entry_symlink(entry) != nullptr) {
      *messages += "pelzip: " + stored + ": refused, " + kind_of(entry) + "\n";
      refused = true;
      continue;
    }
    std::string name, reason;
    if (!extract_name(stored, &name, &reason)) {
      *messages += "pelzip: " + stored + ": refused, " + reason + "\n";
      refused = true;
      continue;
    }
    // A packet never needs a hidden file, and the work-file patterns would
    // not take it: it would stay behind. The rest is still good.
    if (name[0] == '.') {
      *messages += "pelzip: " + stored + ": hidden name skipped\n";
      continue;
    }
    Outcome o = write_member(a, dir, name, &total, messages);
    if (o == Outcome::kRefused) refused = true;
    if (o == Outcome::kStop) {
      refused = true;
      break;
    }
  }
  archive_read_free(a);
  in.close();
  return refused ? 1 : 0;
}

}  // namespace pelzip
