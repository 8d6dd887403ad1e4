// What taking in and posting a reply packet tell the caller: the door's
// screen implements it, tests record it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace reply {

// One posted reply as the listing shows it.
struct ListedReply {
  int conference = 0;
  bool is_private = false;
  std::string_view to;       // as stored
  std::string_view subject;  // as stored
};

// A control message's answer about a conference.
enum class ConferenceAnswer {
  kInvalid,  // no such conference
  kDropped,
  kForced,  // a FORCED conference cannot be dropped
  kAdded,
  kDeniedAdd,  // the caller may not read it
};

class PostingView {
 public:
  virtual ~PostingView() = default;

  // The intake: the archiver named, then the unpack command (as the sysop
  // sees it) and AFTER run between unpacking and unpacked.
  virtual void unpacking(std::string_view packer_name, std::string_view bbsid, const std::string& command) = 0;
  virtual void unpacked() = 0;

  // An error or refusal, shown and logged.
  virtual void report(const std::string& line) = 0;

  // Posting.
  virtual void posting_started() = 0;
  // Block 0 names another board (ours, then the identifier received).
  virtual void wrong_board(std::string_view ours, std::string_view received) = 0;
  virtual void listing_head() = 0;
  // No memory for a reply's text of that many bytes (after its report).
  virtual void no_memory(long bytes) = 0;
  virtual void replies_start() = 0;
  virtual void reply_posted(const ListedReply& reply) = 0;
  virtual void reply_refused(int conference) = 0;
  virtual void posted_count(int posted) = 0;
  // True once the call is ending (carrier lost, time up): posting stops
  // before the next reply.
  virtual bool stopping() = 0;

  // Control messages and TODOOR.EXT.
  virtual void conference_answer(ConferenceAnswer answer, int conference) = 0;
  virtual void pointer_set(int conference, int32_t value) = 0;
  virtual void max_number_set(int number) = 0;  // 0: unlimited
  virtual void files_scan_set(bool on) = 0;
  virtual void bulletin_scan_set(bool on) = 0;
};

}  // namespace reply
