// Checks shared by the drop-file reader tests: hostile file contents and
// the stored width of every text field of the session.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "doorio/doorio.h"

namespace doorio::testing {

// Every text field ends within its stored width.
inline void expect_fields_fit(const DoorSession& s, const std::string& what) {
  struct Field {
    const char* name;
    const char* text;
    size_t width;
  };
  const Field fields[] = {
      {"user_name", s.user_name, 25},
      {"first_name", s.first_name, 15},
      {"city", s.city, 24},
      {"home_phone", s.home_phone, 13},
      {"data_phone", s.data_phone, 13},
      {"last_call_time", s.last_call_time, 5},
      {"security_text", s.security_text, 5},
      {"main_dir", s.main_dir, 81},
      {"gen_dir", s.gen_dir, 81},
      {"uploads", s.uploads, 5},
      {"downloads", s.downloads, 5},
      {"daily_k", s.daily_k, 5},
      {"upload_k", s.upload_k, 10},
      {"download_k", s.download_k, 10},
      {"baud_text", s.baud_text, 5},
      {"dte_text", s.dte_text, 5},
      {"port_text", s.port_text, 1},
      {"node", s.node, 2},
      {"call_time", s.call_time, 5},
      {"event_time", s.event_time, 5},
  };
  for (const Field& f : fields) EXPECT_LE(strnlen(f.text, f.width + 1), f.width) << f.name << " " << what;
}

// Contents no BBS writes: lines far over any width, binary bytes, stray
// CRs and Ctrl-Z, no line ends at all.
inline std::vector<std::string> hostile_texts() {
  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 167 + 13) % 256);
  std::string long_lines;
  for (int i = 0; i < 45; ++i) long_lines += std::string(300, static_cast<char>('A' + i % 26)) + "\r\n";
  std::string nul_lines;
  for (int i = 0; i < 45; ++i) nul_lines += std::string("\0\0\0\0\0\0", 6) + "\r\n";
  return {
      "",
      "\r\n",
      "\x1A",
      std::string(5000, 'A'),
      long_lines,
      nul_lines,
      garbage,
      std::string(4094, '\n') + "COM1:",
      "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r",
      std::string(45, '\xFF') + "\r\n" + std::string(45, '-') + "\r\n",
  };
}

}  // namespace doorio::testing
