// Packing: the old members that stay, then the new files, into a new archive.
#include "tools/pelzip/pack.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <optional>

#include "host/ascii_case.h"
#include "host/file.h"
#include "host/fs.h"
#include "host/path.h"
#include "host/status.h"
#include "tools/pelzip/archive_io.h"
#include "tools/pelzip/block_deflate.h"
#include "tools/pelzip/member_name.h"
#include "tools/pelzip/zip_writer.h"

namespace pelzip {
namespace {

// Builds the new archive beside the old packet and swaps it in only at the end. pack_archive first
// checks the named files and collects them as Input records, then opens a temporary file and
// bundles a ZipWriter and a BlockDeflater on it into a Packer. The old members that stay go
// through copy_kept_members and the new files through add_file; both feed add_member, which pulls
// data from a reader callback through the deflater into the writer. The first failure stops the
// chain, leaves a note in the shared messages string and removes the temporary file.
constexpr int kLevel = 6;  // the usual compromise, and Info-ZIP's default

// What every member is written with.
struct Packer {
  // Holds only a pointer to the output file, so that file has to outlive the Packer; pack_archive
  // declares it first.
  ZipWriter zip;
  BlockDeflater deflater;
  std::string* messages;
};

// What was found when the file was checked. add_file relies on this size for the header and as the
// limit on what it reads.
struct Input {
  std::string path;
  std::string name;  // stored name
  int64_t size = 0;
  time_t mtime = 0;
};

// The host path as an absolute, lexically normal text, to see whether a
// file to add is the packet itself.
std::string normal_path(const std::string& path) {
  std::string p = host::resolve_or_missing(path);
  // A relative result is hung under the current directory, so that "A.ZIP" and "./A.ZIP" compare
  // equal once the dot elements are folded away below.
  if (p.empty() || p[0] != '/') p = host::current_directory() + "/" + p;
  return std::filesystem::path(p).lexically_normal().string();
}

// libarchive may have no text for an error, and a std::string must not be built from a null
// pointer.
std::string archive_error(struct archive* a) {
  const char* e = archive_error_string(a);
  return e ? e : "archive error";
}

// One member: stored when it is known to be empty (as Info-ZIP stores
// empty files), else deflated. *failed_source tells a failure of read
// apart from one of the writer or the deflater.
bool add_member(Packer* p, const std::string& name, time_t mtime, int64_t size, const ReadFn& read,
                bool* failed_source) {
  *failed_source = false;
  // An unknown size (-1) is not 0, so such a member is deflated even if it turns out to hold
  // nothing. A stored member skips the reader altogether and ends with CRC 0 and length 0, which
  // are the right values for no data.
  const uint16_t method = size == 0 ? kStored : kDeflated;
  if (!p->zip.begin(name, mtime, method, size)) {
    *p->messages += "pelzip: " + p->zip.error() + "\n";
    return false;
  }
  uint32_t crc = 0;
  uint64_t bytes = 0;
  if (method == kDeflated) {
    bool written = true;
    // The sink keeps the writer's last result in written, because a failed outcome alone does not
    // tell who failed. The writer is asked first, then the deflater's own error text; with
    // neither, the reader is to blame, and the caller words that message since it knows the
    // source.
    DeflateOutcome d = p->deflater.deflate(read, [&](const char* data, int64_t n) {
      return written = p->zip.write(data, n);
    });
    if (!d.ok) {
      if (!written) {
        *p->messages += "pelzip: " + p->zip.error() + "\n";
      } else if (!d.error.empty()) {
        *p->messages += "pelzip: " + name + ": " + d.error + "\n";
      } else {
        *failed_source = true;
      }
      return false;
    }
    crc = d.crc;
    bytes = d.bytes;
  }
  if (!p->zip.end(crc, bytes)) {
    *p->messages += "pelzip: " + p->zip.error() + "\n";
    return false;
  }
  return true;
}

// Copies the old packet's members that no new file replaces.
bool copy_kept_members(const std::string& packet, const std::vector<Input>& inputs, Packer* p) {
  std::string* messages = p->messages;
  host::File in;
  if (!in.open(packet, host::OpenMode::kRead)) {
    *messages += "pelzip: cannot open " + host::Status::failed(in.error(), packet).message() + "\n";
    return false;
  }
  // The archive reads through source, which points at in, so both have to stay alive until
  // archive_read_free below.
  ReadSource source{&in, {}};
  std::string error;
  struct archive* a = open_zip_reader(&source, &error);
  if (a == nullptr) {
    *messages += "pelzip: " + packet + ": " + error + "\n";
    return false;
  }
  bool ok = true;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    // A warning still comes with a usable header, so the member is copied; other results end the
    // copy and fail the whole update.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      *messages += "pelzip: " + packet + ": damaged archive (" + archive_error(a) + ")\n";
      ok = false;
      break;
    }
    const char* stored_c = archive_entry_pathname(entry);
    std::string stored = stored_c ? stored_c : "";
    // Only plain files are carried over. A hard link is asked for separately because its entry can
    // have the regular file type while its data belongs to another member.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) continue;
    bool replaced = false;
    for (const Input& i : inputs) replaced = replaced || host::equal_ignoring_case(i.name, stored);
    if (replaced) continue;
    const int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    bool failed_source = false;
    // The member is unpacked and deflated anew, with its stored name and time kept. The reader
    // hands on libarchive's count as it is: bytes read, 0 at the end, negative on an error.
    ok = add_member(p, stored, archive_entry_mtime(entry), size,
                    [a](char* buf, int64_t n) { return static_cast<int64_t>(archive_read_data(a, buf, static_cast<size_t>(n))); },
                    &failed_source);
    // The error text belongs to the archive handle, so the message is put together before the
    // handle is freed.
    if (failed_source)
      *messages += "pelzip: " + packet + ": " + stored + ": damaged member (" + archive_error(a) + ")\n";
    if (!ok) break;
  }
  archive_read_free(a);
  return ok;
}

bool add_file(const Input& input, Packer* p) {
  host::File in;
  if (!in.open(input.path, host::OpenMode::kRead)) {
    *p->messages += "pelzip: cannot open " + host::Status::failed(in.error(), input.path).message() + "\n";
    return false;
  }
  // The size found before packing is what is packed: a file that grows
  // meanwhile is cut there, one that shrinks fails.
  int64_t left = input.size;
  bool failed_source = false;
  const bool ok = add_member(p, input.name, input.mtime, input.size,
                             [&](char* buf, int64_t n) -> int64_t {
                               if (left == 0) return 0;
                               const int64_t got = in.read(buf, left < n ? left : n);
                               // A read of 0 bytes here comes before the promised size is reached,
                               // so it counts as a failure and not as the end. With a size of 100
                               // and only 60 bytes left in the file, the second call returns -1.
                               if (got <= 0) return -1;
                               left -= got;
                               return got;
                             },
                             &failed_source);
  if (failed_source) *p->messages += "pelzip: " + input.path + ": read error or file shrank while packing\n";
  return ok;
}

}  // namespace

// Every input is checked before anything is created, so a bad name on the command line costs no
// packing work and leaves no temporary file.
int pack_archive(const std::string& packet, const std::vector<std::string>& files, int threads,
                 std::string* messages) {
  const std::string packet_path = normal_path(packet);
  std::vector<Input> inputs;
  for (const std::string& f : files) {
    if (normal_path(f) == packet_path) continue;  // never the packet into itself
    if (host::is_directory(f)) {
      *messages += "pelzip: " + f + ": is a directory\n";
      return 1;
    }
    std::optional<int64_t> size = host::file_size(f);
    host::File probe;
    if (!size || !probe.open(f, host::OpenMode::kRead)) {
      *messages += "pelzip: cannot read " + f + "\n";
      return 1;
    }
    Input in{f, base_name(f), *size, host::file_mtime(f).value_or(0)};
    // A later file of the same name replaces an earlier one.
    std::erase_if(inputs, [&](const Input& i) { return host::equal_ignoring_case(i.name, in.name); });
    // The replacement goes to the end of the list: a/X.TXT, B.TXT, c/x.txt leaves B.TXT, x.txt.
    inputs.push_back(in);
  }
  if (inputs.empty()) {
    *messages += "pelzip: nothing to add to " + packet + "\n";
    return 1;
  }

  host::File out_file;
  std::string temp;
  // Goes on to the next suffix only while the name is already taken: with .pz0 present it tries
  // .pz1. A failure with no such file there has another cause, such as a missing directory, and
  // more suffixes would not help.
  for (int i = 0; i < 1000 && !out_file.is_open(); ++i) {
    temp = packet + ".pz" + std::to_string(i);
    if (!out_file.open(temp, host::OpenMode::kCreateNew) && !host::file_exists(temp)) break;
  }
  if (!out_file.is_open()) {
    *messages += "pelzip: cannot create " + host::Status::failed(out_file.error(), temp).message() + "\n";
    return 1;
  }
  Packer p{ZipWriter(&out_file), BlockDeflater(threads, kLevel), messages};
  bool ok = true;
  // A packet that does not exist yet simply has no members to keep. The old members come first, so
  // the new files end up behind them.
  if (host::file_exists(packet)) ok = copy_kept_members(packet, inputs, &p);
  for (size_t i = 0; ok && i < inputs.size(); ++i) ok = add_file(inputs[i], &p);
  if (ok && !p.zip.finish()) {
    *messages += "pelzip: " + p.zip.error() + "\n";
    ok = false;
  }
  out_file.close();
  if (ok && !host::rename_file(temp, packet)) {
    *messages += "pelzip: cannot write " + host::Status::from_errno(packet).message() + "\n";
    ok = false;
  }
  // Covers a failed rename as well as failed packing; the old packet has not been touched in
  // either case.
  if (!ok) host::remove_file(temp);
  return ok ? 0 : 1;
}

}  // namespace pelzip
