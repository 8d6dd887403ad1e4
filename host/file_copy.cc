#include "host/file_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/fs.h"
#include "host/path.h"
#include "host/write_fault.h"

namespace host {
namespace {

// Bytes asked of the kernel per copy_file_range call, and the buffer of the
// plain copy.
constexpr size_t kKernelChunk = size_t{1} << 30;
constexpr int64_t kBufferSize = 65536;

// Errors of copy_file_range that only mean "not between these two files":
// the plain copy does the work then.
bool kernel_copy_unsupported(int err) {
  return err == ENOSYS || err == EXDEV || err == EOPNOTSUPP || err == EINVAL || err == EBADF || err == EPERM;
}

int copy_through_buffer(File& from, File& to, bool* write_failed) {
  std::string buffer(static_cast<size_t>(kBufferSize), '\0');
  for (;;) {
    int64_t got = from.read(buffer.data(), kBufferSize);
    if (got == 0) return 0;
    if (got < 0) return from.error() != 0 ? from.error() : EIO;
    if (to.write(buffer.data(), got) != got) {
      *write_failed = true;
      return to.error() != 0 ? to.error() : ENOSPC;
    }
  }
}

// The hidden temporary names beside target that create_beside and
// link_into_place take: the process id and a counter keep two nodes apart.
std::string temporary_stem(const std::string& resolved_target) {
  size_t slash = resolved_target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : resolved_target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? resolved_target : resolved_target.substr(slash + 1);
  return dir + "." + name + "." + std::to_string(::getpid()) + ".";
}

constexpr int kTemporaryNames = 100;

// The process's umask, read without changing it (umask() would, for a
// moment, for every thread). -1 when the kernel does not tell.
int current_umask() {
  FILE* f = std::fopen("/proc/self/status", "re");
  if (f == nullptr) return -1;
  char line[256];
  int mask = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<int>(value & 0777);
      break;
    }
  }
  std::fclose(f);
  return mask;
}

}  // namespace

int create_beside(std::string_view target, Access access, File* file, std::string* temp_path) {
  // Hidden, so that listings of the directory and the work-file patterns
  // pass over it.
  const std::string stem = temporary_stem(resolve_or_missing(target));
  for (int n = 0; n < kTemporaryNames; ++n) {
    std::string candidate = stem + std::to_string(n) + kTemporarySuffix;
    if (!file->open(candidate, OpenMode::kCreateNew)) {
      if (file->error() == EEXIST) continue;
      return file->error() != 0 ? file->error() : EIO;
    }
    // Restricted before anything is written into it.
    if (access == Access::kOwnerOnly && ::fchmod(file->fd(), S_IRUSR | S_IWUSR) != 0) {
      int err = errno;
      file->close();
      ::unlink(candidate.c_str());
      return err;
    }
    *temp_path = std::move(candidate);
    return 0;
  }
  return EEXIST;
}

bool is_temporary_name(std::string_view name) {
  constexpr std::string_view kSuffix = kTemporarySuffix;
  return name.size() > kSuffix.size() + 1 && name[0] == '.' &&
         name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

namespace {

// The number after the last dot of text, with the text before that dot;
// false when there is no dot or no digits after it.
bool split_number(std::string_view text, std::string_view* before, long* number) {
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == text.size() || text.size() - dot > 10) return false;
  long n = 0;
  for (size_t i = dot + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  *before = text.substr(0, dot);
  *number = n;
  return true;
}

// A process that exists, whether or not the door may signal it.
bool process_alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

long temporary_owner(std::string_view name) {
  if (!is_temporary_name(name)) return 0;
  std::string_view rest = name.substr(0, name.size() - std::string_view(kTemporarySuffix).size());
  long counter = 0, pid = 0;
  if (!split_number(rest, &rest, &counter) || !split_number(rest, &rest, &pid)) return 0;
  // What is left is the dot and the target's name.
  return rest.size() > 1 && pid > 0 ? pid : 0;
}

int remove_dead_temporaries(std::string_view dir) {
  const std::string resolved = resolve_or_missing(dir);
  if (resolved.empty()) return 0;
  int removed = 0;
  for (const DirEntry& e : list_directory(resolved)) {
    const long pid = temporary_owner(e.name);
    if (!e.regular || pid == 0 || process_alive(pid)) continue;
    if (remove_file(join_path(resolved, e.name))) ++removed;
  }
  return removed;
}

int copy_contents(File& from, File& to, bool* write_failed) {
  *write_failed = false;
  // The kernel copy would pass by the write-fault seam of File::write.
  if (write_fault_may_apply()) return copy_through_buffer(from, to, write_failed);
  for (bool first = true;; first = false) {
    ssize_t n = ::copy_file_range(from.fd(), nullptr, to.fd(), nullptr, kKernelChunk, 0);
    if (n > 0) continue;
    if (n == 0) return 0;
    int err = errno;
    if (err == EINTR) continue;
    // Nothing moved yet: the plain copy takes over from the same positions.
    if (first && kernel_copy_unsupported(err)) return copy_through_buffer(from, to, write_failed);
    // A failure on the target side (a full disk above all) is the usual case;
    // a read failure shows as EIO.
    *write_failed = err != EIO;
    return err;
  }
}

bool mode_fits(std::string_view path, Access access) {
  struct stat st;
  if (::stat(resolve_or_missing(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    return false;
  }
  int wanted = S_IRUSR | S_IWUSR;
  if (access == Access::kDefault) {
    const int mask = current_umask();
    if (mask < 0) return false;
    wanted = 0666 & ~mask;
  }
  return static_cast<int>(st.st_mode & 07777) == wanted;
}

int restrict_to_owner(std::string_view path) {
  return ::chmod(resolve_or_missing(path).c_str(), S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
}

int link_into_place(std::string_view from, std::string_view to, bool replace) {
  const std::string a = resolve_or_missing(from);
  const std::string b = resolve_or_missing(to);
  if (!replace) return ::link(a.c_str(), b.c_str()) == 0 ? 0 : errno;
  // Already the same file (a link made before): a rename between two links
  // of one file would do nothing and leave the temporary name.
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0) return errno;
  if (::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return 0;
  const std::string stem = temporary_stem(b);
  for (int n = 0; n < kTemporaryNames; ++n) {
    const std::string temp = stem + std::to_string(n) + kTemporarySuffix;
    if (::link(a.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (::rename(temp.c_str(), b.c_str()) == 0) return 0;
    const int err = errno;
    ::unlink(temp.c_str());
    return err;
  }
  return EEXIST;
}

int rename_into_place(std::string_view from, std::string_view to, bool replace) {
  std::string a = resolve_or_missing(from);
  std::string b = resolve_or_missing(to);
  if (replace) return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  // A file system without the no-replace rename: a hard link is just as
  // refusing, and where links are missing too, the test comes first.
  if (::link(a.c_str(), b.c_str()) == 0) {
    ::unlink(a.c_str());
    return 0;
  }
  err = errno;
  if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS) return err;
  struct stat st;
  if (::lstat(b.c_str(), &st) == 0) return EEXIST;
  return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : errno;
}

}  // namespace host
