#include "reply/post_replies.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "host/file.h"
#include "host/fs.h"
#include "host/status.h"
#include "records/config.h"
#include "records/user_settings.h"
#include "reply/control_messages.h"
#include "reply/crc32.h"
#include "reply/posting_rules.h"
#include "reply/rep_intake.h"
#include "reply/reply_fields.h"
#include "reply/reply_kludges.h"
#include "reply/reply_message.h"
#include "reply/todoor_run.h"
#include "services/report.h"
#include "services/text_table.h"
#include "services/user_record.h"
#include "spitfire/message_base.h"

namespace reply {
namespace {

// Counts what has been read of the message file past block 0, with the
// checksum of those bytes, so a run that stops part-way can say exactly how
// far it got.
class TrackedBlocks : public BlockSource {
 public:
  explicit TrackedBlocks(host::File& file) : file_(file) {}
  int read_block(uint8_t* out) override {
    int n = file_.read_block(out);
    crc_ = crc32_extend(crc_, out, static_cast<size_t>(n));
    offset_ += n;
    return n;
  }
  // Reads again from the file's first reply, past block 0.
  void restart() {
    file_.restart_at(kBlockBytes);
    offset_ = 0;
    crc_ = 0xFFFFFFFFu;
  }
  int64_t offset() const { return offset_; }
  uint32_t crc() const { return crc_; }

 private:
  BufferedBlocks file_;
  int64_t offset_ = 0;
  uint32_t crc_ = 0xFFFFFFFFu;
};

// The caller's record follows the posting of a checked packet reply by
// reply, so that a run killed or stopped part-way leaves USERS.PEL showing
// which packet it was and how many of its replies are in: the same packet
// sent again goes on after those, and at most the one reply that was being
// written when the run died is posted twice. Without a pending packet
// (duplicate check off) nothing is tracked.
class PacketProgress {
 public:
  PacketProgress(records::UserSettings& user, PostingView& view, const std::string& users_path, int user_record)
      : user_(user), view_(view), writer_(users_path, user_record) {}
  // Marks the packet as in progress with replies_in of its replies in,
  // before any more is posted. False (reported) when the record cannot be
  // written: then nothing may be posted.
  bool start(uint32_t crc, uint32_t replies_in) {
    if (!writer_.open()) {
      view_.report(services::text(records::kTextUsersPelUnopened));
      return false;
    }
    active_ = true;
    records::UserSettings& u = user_;
    u.last_rep_crc = crc;
    u.rep_in_progress = true;
    u.rep_replies_in = replies_in;
    return store();
  }
  // One more reply dealt with.
  bool reply_done() {
    if (!active_) return true;
    ++user_.rep_replies_in;
    return store();
  }
  // Every reply dealt with: the packet counts as taken, and a copy of it
  // sent again is refused as a duplicate.
  void finish() {
    if (!active_) return;
    records::UserSettings& u = user_;
    u.rep_in_progress = false;
    u.rep_replies_in = 0;
    store();  // a failure leaves the packet in progress with all in: a resend posts nothing
  }
  void close() { writer_.close(); }

 private:
  bool store() {
    if (writer_.store(user_)) return true;
    const std::string line =
        "* Unable to write USERS.PEL (" + host::error_text(writer_.error()) + "): posting stopped.";
    view_.report(line);
    return false;
  }

  records::UserSettings& user_;
  PostingView& view_;
  bool active_ = false;
  services::UserRecordWriter writer_;
};

// Passes over the first count replies of the message file (those a run that
// stopped part-way dealt with). False when the file ends before, or a reply
// header without a valid block count is met: that run stopped there too.
bool skip_replies(TrackedBlocks& src, uint32_t count) {
  uint8_t raw[qwk::kBlockSize];
  for (uint32_t i = 0; i < count; ++i) {
    if (src.read_block(raw) != kBlockBytes) return false;
    ReplyHeader h = decode_reply_header(raw);
    if (!h.count_valid || !skip_text(src, h.block_count - 1)) return false;
  }
  return true;
}

// What one posting run takes from the call, read once at its start.
struct PostingInput {
  const ReplyCall& call;
  std::string bbsid;
  bool dont_post = false;  // DONTPOST begins with "Y"
  const char* user_name;   // the caller's, NUL-terminated
  const char* today;       // the day and time of posting, for replies without a usable date
  const char* now_time;
  spitfire::ConferenceTable& table;  // posting raises the high numbers
  records::UserSettings& user;
};

PostingInput posting_input(const ReplyCall& call) {
  return PostingInput{call,
                      call.setting(records::kBbsId),
                      call.setting(records::kDontPost)[0] == 'Y',
                      call.user_name,
                      call.today,
                      call.now_time,
                      call.table,
                      call.user};
}

// One run over the message file, past block 0.
struct PostingRun {
  PostingRun(const PostingInput& input, host::File& f, uint8_t* buffer)
      : in(input),
        src(f),
        body(buffer),
        progress(input.user, input.call.view, input.call.users_path, input.call.user_record) {}
  const PostingInput& in;
  TrackedBlocks src;
  uint8_t* body;  // kBodyBufferSize bytes, the text of one reply
  PacketProgress progress;
  spitfire::MessageAppender appender{in.table};  // the base posted into, kept open between replies
  uint32_t dealt = 0;                            // replies of the packet dealt with, those of runs before included
  uint16_t posted = 0;
  uint16_t handled = 0;
  bool complete = false;  // the whole file was gone through
  bool failed = false;
  // The end of the last reply dealt with.
  int64_t stop_offset = 0;
  uint32_t stop_crc = 0;
};

// Without a message file there is nothing to post. A reader that only
// changes conferences may send TODOOR.EXT alone: its requests are carried
// out and the packet counts as taken. Otherwise the packet is reported.
uint16_t without_message_file(const PostingInput& in, const RepIntake& packet) {
  if (!services::file_exists(in.call.work_file(kToDoorFile))) {
    in.call.view.report(services::text(records::kTextReplyMessagesUnopened));
    return 0;
  }
  if (packet.checked) {
    in.user.last_rep_crc = packet.crc;
    in.user.rep_in_progress = false;
    in.user.rep_replies_in = 0;
  }
  return static_cast<uint16_t>(run_todoor_file(in.call));
}

// Block 0 names the board the packet was written for: another board's
// packet is refused whole.
bool packet_is_for_this_board(const PostingInput& in, host::File& file) {
  FileBlocks head(file);
  uint8_t block0[qwk::kBlockSize] = {};
  const int got = head.read_block(block0);
  if (got >= static_cast<int>(in.bbsid.size()) && identifier_matches(block0, in.bbsid)) return true;
  in.call.view.wrong_board(in.bbsid, received_identifier(block0).text);
  in.call.view.report(services::text(records::kTextReplyForOtherBbs));
  return false;
}

// nullptr, reported and with the failure in *failure, when there is no
// memory for it.
std::unique_ptr<uint8_t[]> allocate_body(PostingView& view, host::Status* failure) {
  std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[kBodyBufferSize]);
  if (!body) {
    *failure = host::Status::from_errno({}, records::kTextNoMemory);
    view.report(services::text(records::kTextNoMemory));
    view.no_memory(65536L);
  }
  return body;
}

RecordedProgress recorded_progress(const records::UserSettings& u) {
  return RecordedProgress{u.rep_in_progress, u.last_rep_crc, u.rep_replies_in};
}

// Passes over the replies that the caller's record shows in for this
// packet; the count passed over. When the file's start is not the one this
// run stopped on, the file is read again from its first reply and 0 comes
// back.
uint32_t skip_replies_in(PostingRun& run, const StopPoint& stop, uint32_t crc) {
  const uint32_t in = replies_to_skip(recorded_progress(run.in.user), crc);
  if (in == 0) return 0;
  const bool left = skip_replies(run.src, in);
  if (!skipped_part_matches(stop, crc, in, run.src.offset(), run.src.crc())) {
    run.src.restart();
    return 0;
  }
  run.complete = !left;
  return in;
}

// Where the run starts, marked in the caller's record before anything is
// posted. False when the record cannot be written.
bool start_run(PostingRun& run, const StopPoint& stop, const RepIntake& packet) {
  if (packet.checked) {
    run.dealt = skip_replies_in(run, stop, packet.crc);
    if (!run.progress.start(packet.crc, run.dealt)) return false;
  }
  if (run.dealt > 0)
    services::write_log(("Reply packet resumed after its first " + std::to_string(run.dealt) + " replies").c_str());
  run.stop_offset = run.src.offset();
  run.stop_crc = run.src.crc();
  return true;
}

// Reads the next reply header. False, with the file counted as gone
// through, at its end and where no more replies can be found.
bool read_next_reply(PostingRun& run, ReplyHeader* h) {
  if (run.dealt == records::kMaxRepRepliesIn) {
    run.in.call.view.report("* Reply packet holds more replies than can be counted: rest of packet skipped.");
    run.complete = true;
    return false;
  }
  uint8_t raw[qwk::kBlockSize];
  if (run.src.read_block(raw) != kBlockBytes) {
    run.complete = true;
    return false;
  }
  *h = decode_reply_header(raw);
  if (!h->count_valid) {
    // Without a block count the next header cannot be found: what follows
    // would be read as headers made of text.
    run.in.call.view.report("* Reply header without a valid block count: rest of packet skipped.");
    run.complete = true;
    return false;
  }
  return true;
}

// The reply's text into the body buffer; its length.
int gather_reply_text(PostingRun& run, const ReplyHeader& h) {
  bool short_read = false;
  const int length = gather_text(run.src, h.block_count - 1, run.body, &short_read);
  if (short_read) run.in.call.view.report(services::text(records::kTextReplyEndsInMessage));
  return length;
}

void run_control_message(PostingRun& run, const ReplyHeader& h, const ReplyRoute& route) {
  ++run.handled;
  if (route.route == Route::kConfigMessage) {
    run_config_text(run.in.call, run.body, gather_reply_text(run, h));
  } else {
    run_control_subject(run.in.call, h.raw + qwk::kSubjectOffset, route.conference);
    skip_text(run.src, h.block_count - 1);
  }
}

// A refused reply is neither logged nor counted.
void refuse_reply(PostingRun& run, const ReplyHeader& h, int c) {
  skip_text(run.src, h.block_count - 1);
  run.in.call.view.reply_refused(c);
}

// Appends an allowed reply to its conference, then logs and lists it.
// False when it could not be posted: the run stops.
bool post_reply(PostingRun& run, const ReplyHeader& h, const ReplyRoute& route) {
  const int c = route.conference;
  const int length = trim_trailing_blanks(run.body, gather_reply_text(run, h));
  const std::string_view text(reinterpret_cast<const char*>(run.body), length);
  const ReplyKludges kludges = parse_reply_kludges(text);
  PreparedReply p = prepare_reply(h, c, run.in.table.entries[c - 1], route.network, run.in.user_name, run.in.today,
                                  run.in.now_time, kludges);
  p.message.text = text.substr(kludges.text_start);
  const spitfire::AppendOutcome out = run.appender.append(c, p.message);
  if (out.result != spitfire::AppendResult::kPosted) {
    run.in.call.view.report(spitfire::append_failure_line(out));
    return false;
  }
  services::write_log(posted_log_line(h.is_private, c).text);
  run.in.call.view.reply_posted(
      ListedReply{p.conference, p.is_private, p.message.header.to.text(), p.message.header.subject.text()});
  ++run.posted;
  return true;
}

// One more reply dealt with, in the caller's record too.
bool record_dealt_with(PostingRun& run) {
  ++run.dealt;
  run.stop_offset = run.src.offset();
  run.stop_crc = run.src.crc();
  run.failed = !run.progress.reply_done();
  return !run.failed;
}

// One reply by its route. False when the run stops.
bool deal_with(PostingRun& run, const ReplyHeader& h) {
  const ReplyRoute route = route_reply(h, run.in.table, run.in.dont_post);
  if (route.no_table) run.in.call.view.report(services::text(records::kTextNoConferenceTable));
  if (route.control()) {
    run_control_message(run, h, route);
  } else {
    if (route.above_table) run.in.call.view.report(services::text(records::kTextNoSuchConference));
    if (route.refused()) {
      refuse_reply(run, h, route.conference);
    } else if (!post_reply(run, h, route)) {
      run.failed = true;
      return false;
    }
  }
  return record_dealt_with(run);
}

void post_all(PostingRun& run) {
  run.in.call.view.replies_start();
  ReplyHeader h;
  while (!run.complete && !run.in.call.view.stopping()) {
    if (!read_next_reply(run, &h) || !deal_with(run, h)) break;
  }
}

// A packet counts as taken (later copies refused as duplicates) only once
// it was gone through. A run that stopped part-way leaves it in progress in
// the caller's record, and remembers how far it got, so the same packet
// sent again posts only the rest.
void end_packet(PostingRun& run, StopPoint& stop, const RepIntake& packet) {
  if (!packet.checked) return;
  if (run.complete) {
    run.progress.finish();
    stop.known = false;
    return;
  }
  stop = StopPoint{true, packet.crc, run.dealt, run.stop_offset, run.stop_crc};
}

}  // namespace

PostResult post_replies(const ReplyCall& call, const RepIntake& packet, StopPoint& stop) {
  const PostingInput in = posting_input(call);

  call.view.posting_started();
  host::File file;
  if (!file.open(packet.message_path, host::OpenMode::kRead)) return PostResult{without_message_file(in, packet), {}};
  if (!packet_is_for_this_board(in, file)) return {};
  call.view.listing_head();
  PostResult no_memory;
  const std::unique_ptr<uint8_t[]> body = allocate_body(call.view, &no_memory.status);
  if (!body) return no_memory;

  PostingRun run(in, file, body.get());
  const services::LogKeptOpen log_open;  // one line a reply
  if (!start_run(run, stop, packet)) return {};
  post_all(run);
  run.appender.close();
  file.close();
  // The reader's conference changes, once every reply is in.
  if (run.complete && !run.failed) run.handled = static_cast<uint16_t>(run.handled + run_todoor_file(call));
  end_packet(run, stop, packet);
  run.progress.close();
  if (run.failed) return {};
  call.view.posted_count(run.posted);
  return PostResult{static_cast<uint16_t>(run.posted + run.handled), {}};
}

}  // namespace reply
