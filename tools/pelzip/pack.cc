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
#include "tools/pelzip/archive_io.h"
#include "tools/pelzip/member_name.h"

namespace pelzip {
namespace {

// Size of the copy buffer, both for kept members and for new files.
constexpr int64_t kBlock = 20480;

// A file to add, as pack_archive found it before writing began. The size goes into the member
// header, and add_file then copies exactly that many bytes.
struct Input {
  std::string path;
  std::string name;  // stored name
  int64_t size = 0;
  time_t mtime = 0;
};

// The host path as an absolute, lexically normal text, to see whether a
// file to add is the packet itself.
std::string normal_path(const std::string& path) {
  // A relative result is put under the current directory, then "." and ".." are folded as text:
  // /q/a/../P.QWK becomes /q/P.QWK. Both sides of the comparison must go through here.
  std::string p = host::resolve_or_missing(path);
  if (p.empty() || p[0] != '/') p = host::current_directory() + "/" + p;
  return std::filesystem::path(p).lexically_normal().string();
}

// Starts a plain-file member; its data must follow through archive_write_data before the next
// header. The mode is fixed at 0644 whatever the source file had.
bool write_entry_header(struct archive* out, const std::string& name, int64_t size, time_t mtime) {
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name.c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_entry_set_size(e, size);
  archive_entry_set_mtime(e, mtime, 0);
  int r = archive_write_header(out, e);
  archive_entry_free(e);
  return r == ARCHIVE_OK;
}

// libarchive may have no text for a failure, and a null pointer must not reach a std::string.
std::string archive_error(struct archive* a) {
  const char* e = archive_error_string(a);
  return e ? e : "archive error";
}

// Copies the old packet's members that no new file replaces.
bool copy_kept_members(const std::string& packet, const std::vector<Input>& inputs, struct archive* out,
                       std::string* messages) {
  // A packet that cannot be opened or read fails the whole update, because going on would drop its
  // members from the new archive.
  host::File in;
  if (!in.open(packet, host::OpenMode::kRead)) {
    *messages += "pelzip: cannot open " + packet + ": " + host::error_text(in.error()) + "\n";
    return false;
  }
  ReadSource source{&in, {}};
  std::string error;
  struct archive* a = open_zip_reader(&source, &error);
  if (a == nullptr) {
    *messages += "pelzip: " + packet + ": " + error + "\n";
    return false;
  }
  bool ok = true;
  std::vector<char> buf(kBlock);
  for (;;) {
    struct archive_entry* entry = nullptr;
    int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      *messages += "pelzip: " + packet + ": damaged archive (" + archive_error(a) + ")\n";
      ok = false;
      break;
    }
    const char* stored_c = archive_entry_pathname(entry);
    std::string stored = stored_c ? stored_c : "";
    // Only plain files are carried over; directories, links and other kinds drop out of the new
    // packet without a note.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) continue;
    bool replaced = false;
    // An old a.txt gives way to a new A.TXT. Skipping it here is enough, as the next header call
    // passes over its unread data.
    for (const Input& i : inputs) replaced = replaced || host::equal_ignoring_case(i.name, stored);
    if (replaced) continue;
    // A header need not state the size; -1 marks that case, and the copy then leaves its size
    // unset too instead of claiming 0.
    int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    // A fresh entry carries over just the name, size and modification time, so other attributes of
    // the old member do not reach the new packet.
    struct archive_entry* copy = archive_entry_new();
    archive_entry_set_pathname(copy, stored.c_str());
    archive_entry_set_filetype(copy, AE_IFREG);
    archive_entry_set_perm(copy, 0644);
    if (size >= 0) archive_entry_set_size(copy, size);
    archive_entry_set_mtime(copy, archive_entry_mtime(entry), 0);
    ok = archive_write_header(out, copy) == ARCHIVE_OK;
    archive_entry_free(copy);
    // Data comes out of the reader unpacked and is compressed again by the writer. The loop is not
    // entered if the header failed, and a read or write error clears ok, which ends the outer loop
    // as well.
    while (ok) {
      la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
      if (n == 0) break;
      if (n < 0) {
        *messages += "pelzip: " + packet + ": " + stored + ": damaged member (" + archive_error(a) + ")\n";
        ok = false;
      } else if (archive_write_data(out, buf.data(), static_cast<size_t>(n)) != n) {
        *messages += "pelzip: write error: " + archive_error(out) + "\n";
        ok = false;
      }
    }
    if (!ok) break;
  }
  archive_read_free(a);
  return ok;
}

// Relies on the size recorded in input rather than asking again, so header and data agree.
bool add_file(const Input& input, struct archive* out, std::string* messages) {
  host::File in;
  if (!in.open(input.path, host::OpenMode::kRead)) {
    *messages += "pelzip: cannot open " + input.path + ": " + host::error_text(in.error()) + "\n";
    return false;
  }
  if (!write_entry_header(out, input.name, input.size, input.mtime)) {
    *messages += "pelzip: " + input.name + ": " + archive_error(out) + "\n";
    return false;
  }
  std::vector<char> buf(kBlock);
  // Bytes appended to the file since it was measured are left out; if it became shorter, the read
  // returns 0 too early and packing fails, since the header already promised the full size.
  int64_t left = input.size;
  while (left > 0) {
    int64_t n = in.read(buf.data(), left < kBlock ? left : kBlock);
    if (n <= 0) {
      *messages += "pelzip: " + input.path + ": read error or file shrank while packing\n";
      return false;
    }
    if (archive_write_data(out, buf.data(), static_cast<size_t>(n)) != n) {
      *messages += "pelzip: write error: " + archive_error(out) + "\n";
      return false;
    }
    left -= n;
  }
  return true;
}

}  // namespace

// Checks all the inputs first, then writes old members and new files to a temporary file, closes
// it and renames it over the packet. Until the rename the old packet is only read.
int pack_archive(const std::string& packet, const std::vector<std::string>& files, std::string* messages) {
  const std::string packet_path = normal_path(packet);
  std::vector<Input> inputs;
  for (const std::string& f : files) {
    // A wildcard run in the packet's own directory may list the packet too; it is skipped, not
    // treated as an error.
    if (normal_path(f) == packet_path) continue;  // never the packet into itself
    if (host::is_directory(f)) {
      *messages += "pelzip: " + f + ": is a directory\n";
      return 1;
    }
    std::optional<int64_t> size = host::file_size(f);
    // Opening the file now lets an unreadable one end the run before a temporary file exists.
    host::File probe;
    if (!size || !probe.open(f, host::OpenMode::kRead)) {
      *messages += "pelzip: cannot read " + f + "\n";
      return 1;
    }
    Input in{f, base_name(f), *size, host::file_mtime(f).value_or(0)};
    // A later file of the same name replaces an earlier one.
    std::erase_if(inputs, [&](const Input& i) { return host::equal_ignoring_case(i.name, in.name); });
    inputs.push_back(in);
  }
  if (inputs.empty()) {
    *messages += "pelzip: nothing to add to " + packet + "\n";
    return 1;
  }

  host::File out_file;
  std::string temp;
  // Tries P.QWK.pz0, then P.QWK.pz1 and so on while the name is taken; another kind of failure
  // ends the loop with the file not open.
  for (int i = 0; i < 1000 && !out_file.is_open(); ++i) {
    temp = packet + ".pz" + std::to_string(i);
    if (!out_file.open(temp, host::OpenMode::kCreateNew) && !host::file_exists(temp)) break;
  }
  if (!out_file.is_open()) {
    *messages += "pelzip: cannot create " + temp + ": " + host::error_text(out_file.error()) + "\n";
    return 1;
  }
  std::string error;
  struct archive* out = open_zip_writer(&out_file, &error);
  bool ok = out != nullptr;
  if (!ok) *messages += "pelzip: " + error + "\n";
  // A missing packet is no error: the archive then holds just the new files. Once a step fails, ok
  // keeps the later ones from running.
  if (ok && host::file_exists(packet)) ok = copy_kept_members(packet, inputs, out, messages);
  for (size_t i = 0; ok && i < inputs.size(); ++i) ok = add_file(inputs[i], out, messages);
  if (out != nullptr) {
    // Closing writes the central directory, without which open_zip_reader rejects the file, so a
    // full disk may show up only here. It must precede out_file.close(), as write_cb still uses
    // that file. An earlier failure has its own message, so no second one is added.
    if (archive_write_close(out) != ARCHIVE_OK && ok) {
      *messages += "pelzip: " + archive_error(out) + "\n";
      ok = false;
    }
    archive_write_free(out);
  }
  out_file.close();
  if (ok && !host::rename_file(temp, packet)) {
    *messages += "pelzip: cannot write " + packet + ": " + host::error_text(host::last_error()) + "\n";
    ok = false;
  }
  // Also reached when the rename failed, so no temporary file is left beside the packet.
  if (!ok) host::remove_file(temp);
  return ok ? 0 : 1;
}

}  // namespace pelzip
