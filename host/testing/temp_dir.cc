/*
 * Creates a uniquely named directory for a test, writes and reads its files as raw bytes, and
 * deletes the tree on destruction.
 */
#include "host/testing/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace host::testing {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "pelorin-test-XXXXXX").string();
  // mkdtemp fills in the X's in templ itself, so templ then holds the real name.
  char* made = mkdtemp(templ.data());
  if (made == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = templ + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // Filesystem errors go to ec instead of being thrown from the destructor.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories(std::filesystem::path(path_ + name).parent_path());
  std::ofstream out(path_ + name, std::ios::binary);
  out << bytes;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream in(path_ + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace host::testing
