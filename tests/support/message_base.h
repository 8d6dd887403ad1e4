// Spitfire message bases written byte by byte for end-to-end runs.
#pragma once
#include <string>
#include <vector>

namespace tests {

struct Message {
  std::string from = "SYSOP";
  std::string to = "ALL";
  std::string subject = "Hello";
  std::string text = "Hello there.";  // lines separated by "\n"
  bool is_private = false;
};

// Writes SFMSGnn.DAT, .IDX, .PTR and an all-zero .LMR with room for
// users records into dir (ending in "/"), messages numbered from 1.
void write_message_base(const std::string& dir, int conference, const std::vector<Message>& messages, int users = 4);

// The caller's last-read number of a base (.LMR slot record_number).
int read_last_read(const std::string& dir, int conference, int record_number);
// The number of messages in a base (.IDX records).
int message_count(const std::string& dir, int conference);
// The number of the newest message of a base, 0 when empty.
int high_message_number(const std::string& dir, int conference);
// Subject and text of message i (from 0) of a base, text lines joined by "\n".
std::string message_subject(const std::string& dir, int conference, int i);
std::string message_text(const std::string& dir, int conference, int i);

// "SFMSG01", "SFMSG12", "SFMSG120".
std::string base_file(int conference, const std::string& extension);

}  // namespace tests
