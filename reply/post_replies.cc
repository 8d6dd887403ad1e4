#include "reply/post_replies.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "session/config.h"
#include "session/report.h"
#include "session/session_state.h"
#include "session/text_format.h"
#include "session/text_table.h"
#include "session/user_settings.h"
#include "doorio/doorio.h"
#include "host/file.h"
#include "host/fs.h"
#include "reply/control_messages.h"
#include "reply/crc32.h"
#include "reply/rep_intake.h"
#include "reply/reply_fields.h"
#include "reply/reply_message.h"
#include "spitfire/conference_table.h"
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
  void restart_at(int64_t offset, uint32_t crc) { offset_ = offset; crc_ = crc; }
  int64_t offset() const { return offset_; }
  uint32_t crc() const { return crc_; }

 private:
  FileBlocks file_;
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
  // Marks the packet as in progress with replies_in of its replies in,
  // before any more is posted. False (reported) when the record cannot be
  // written: then nothing may be posted.
  bool start(uint32_t crc, uint32_t replies_in) {
    if (!writer_.open()) {
      session::report_text(30);
      return false;
    }
    active_ = true;
    session::UserSettings& u = session::user_settings();
    u.last_rep_crc = crc;
    u.rep_in_progress = true;
    u.rep_replies_in = replies_in;
    return store();
  }
  // One more reply dealt with.
  bool reply_done() {
    if (!active_) return true;
    ++session::user_settings().rep_replies_in;
    return store();
  }
  // Every reply dealt with: the packet counts as taken, and a copy of it
  // sent again is refused as a duplicate.
  void finish() {
    if (!active_) return;
    session::UserSettings& u = session::user_settings();
    u.rep_in_progress = false;
    u.rep_replies_in = 0;
    store();  // a failure leaves the packet in progress with all in: a resend posts nothing
  }
  void close() { writer_.close(); }

 private:
  bool store() {
    if (writer_.store(session::user_settings())) return true;
    const std::string line =
        "* Unable to write USERS.PEL (" + host::error_text(writer_.error()) + "): posting stopped.";
    session::report_error(line.c_str());
    return false;
  }

  bool active_ = false;
  session::UserRecordWriter writer_;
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

// Where to go on in the packet the caller's record shows in progress: the
// replies already in are skipped. When this run itself stopped on the
// packet, the message file's start must be the same bytes as then, or all
// of it is posted. *more is cleared when nothing of the file is left.
uint32_t resume_point(host::File& file, TrackedBlocks& src, const RepIntakeState& st, uint32_t crc, bool* more) {
  const session::UserSettings& u = session::user_settings();
  *more = true;
  if (!u.rep_in_progress || u.last_rep_crc != crc || u.rep_replies_in == 0) return 0;
  const uint32_t in = u.rep_replies_in;
  const bool left = skip_replies(src, in);
  const bool known = st.partial && st.partial_crc == crc && st.partial_done == in;
  if (known && (src.offset() != st.partial_prefix_size || src.crc() != st.partial_prefix_crc)) {
    file.seek(kBlockBytes);
    src.restart_at(0, 0xFFFFFFFFu);
    return 0;
  }
  *more = left;
  return in;
}

void print_listing_head() {
  doorio::door_set_color(11);
  doorio::door_newline();
  doorio::door_printf(" Conf   Message To                    Subject\r\n");
  for (int i = 0; i < 63; ++i) doorio::door_print_ansi("\xC4");
  doorio::door_newline();
}

void print_listing_line(const PreparedReply& p) {
  doorio::door_set_color(7);
  doorio::door_printf(" %4d ", p.conference);
  doorio::door_print(p.is_private ? "P/" : "  ");
  std::string_view to = p.message.header.to.text();
  for (char ch : to) doorio::door_putc(ch);
  for (size_t col = to.size(); col < 30; ++col) doorio::door_putc(' ');
  for (char ch : p.message.header.subject.text()) doorio::door_putc(ch);
  doorio::door_newline();
}

bool dont_post() { return session::setting(session::kDontPost)[0] == 'Y'; }

}  // namespace

uint16_t post_replies() {
  RepIntakeState& st = rep_intake();
  const bool pending = st.pending;
  const uint32_t packet_crc = st.pending_crc;
  st.pending = false;

  doorio::door_set_color(14);
  doorio::door_printf("Processing message replies...\r\n");
  const std::string bbsid = session::setting(session::kBbsId);
  host::File file;
  if (!file.open(session::work_file(bbsid + ".MSG"), host::OpenMode::kRead)) {
    session::report_text(22);
    return 0;
  }
  FileBlocks head(file);
  uint8_t block0[qwk::kBlockSize] = {};
  int got = head.read_block(block0);
  if (got < static_cast<int>(bbsid.size()) || !identifier_matches(block0, bbsid)) {
    doorio::door_set_color(7);
    char received[10] = {};
    std::memcpy(received, block0, 9);
    received[trim_name_field(received, 9, false)] = '\0';
    doorio::door_printf("This BBS ID= %s%sReceived ID= %s\r\n", bbsid.c_str(), "\r\n", received);
    session::report_text(23);
    return 0;
  }
  print_listing_head();

  std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[kBodyBufferSize]);
  if (!body) {
    session::report_text(5);
    session::print_with_numbers(session::text(34), 65536L, 0L);
    session::fatal_error(1);
  }

  TrackedBlocks src(file);
  bool more = true;
  uint32_t dealt = pending ? resume_point(file, src, st, packet_crc, &more) : 0;
  PacketProgress progress;
  if (pending && !progress.start(packet_crc, dealt)) return 0;
  if (dealt > 0)
    session::write_log(("Reply packet resumed after its first " + std::to_string(dealt) + " replies").c_str());
  uint16_t posted = 0;
  uint16_t handled = 0;
  bool complete = !more;  // the whole file was gone through
  bool failed = false;
  // The end of the last reply dealt with.
  int64_t stop_offset = src.offset();
  uint32_t stop_crc = src.crc();
  auto dealt_with = [&] {
    ++dealt;
    stop_offset = src.offset();
    stop_crc = src.crc();
    failed = !progress.reply_done();
    return !failed;
  };

  doorio::door_set_color(7);
  auto& table = spitfire::conferences();
  while (!complete && !doorio::session().ending) {
    if (dealt == session::kMaxRepRepliesIn) {
      session::report_error("* Reply packet holds more replies than can be counted: rest of packet skipped.");
      complete = true;
      break;
    }
    uint8_t raw[qwk::kBlockSize];
    if (src.read_block(raw) != kBlockBytes) {
      complete = true;
      break;
    }
    ReplyHeader h = decode_reply_header(raw);
    if (!h.count_valid) {
      // Without a block count the next header cannot be found: what follows
      // would be read as headers made of text.
      session::report_error("* Reply header without a valid block count: rest of packet skipped.");
      complete = true;
      break;
    }
    const int32_t text_blocks = h.block_count - 1;
    int c = h.conference;
    bool deny = false;
    if (!table.loaded) {
      session::report_text(24);
      c = 1;
      deny = dont_post();
    }
    if (h.control) {
      ++handled;
      if (std::memcmp(raw + qwk::kSubjectOffset, "CONFIG", 6) == 0) {
        bool short_read = false;
        int length = gather_text(src, text_blocks, body.get(), &short_read);
        if (short_read) session::report_text(27);
        run_config_text(body.get(), length);
      } else {
        run_control_subject(raw + qwk::kSubjectOffset, c);
        skip_text(src, text_blocks);
      }
      if (!dealt_with()) break;
      continue;
    }
    if (c > table.conference_count) {
      session::report_text(25);
      c = 1;
      deny = dont_post();
    }
    const spitfire::ConferenceEntry* entry = spitfire::conference(c);
    if (deny || !entry || entry->name[0] == '\0' || (entry->public_flag && h.is_private)) {
      skip_text(src, text_blocks);
      doorio::door_printf("    -   Denied attempt to post message in conference %d\r\n", c);
      if (!dealt_with()) break;
      continue;
    }

    bool short_read = false;
    int length = gather_text(src, text_blocks, body.get(), &short_read);
    if (short_read) session::report_text(27);
    length = trim_trailing_blanks(body.get(), length);
    PreparedReply p = prepare_reply(h, c, *entry, table.net_flags[c] != 0, doorio::session().user_name);
    p.message.text = std::string_view(reinterpret_cast<const char*>(body.get()), length);

    spitfire::AppendOutcome out = spitfire::append_message(c, p.message);
    if (out.result != spitfire::AppendResult::kPosted) {
      if (out.result == spitfire::AppendResult::kOpenFailed) {
        std::string line = std::string(session::text(26)) + " " + spitfire::base_name(c);
        session::report_error(line.c_str());
      }
      failed = true;
      break;
    }
    session::write_log((std::string(h.is_private ? "Private " : "Public ") + "Message entered in Conference " +
                     std::to_string(c)).c_str());
    print_listing_line(p);
    ++posted;
    if (!dealt_with()) break;
  }
  file.close();

  // A packet counts as taken (later copies refused as duplicates) only
  // once it was gone through. A run that stopped part-way leaves it in
  // progress in the caller's record, and remembers how far it got, so the
  // same packet sent again posts only the rest.
  if (pending) {
    if (complete) {
      progress.finish();
      st.partial = false;
    } else {
      st.partial = true;
      st.partial_crc = packet_crc;
      st.partial_done = dealt;
      st.partial_prefix_size = stop_offset;
      st.partial_prefix_crc = stop_crc;
    }
  }
  progress.close();
  if (failed) return 0;

  doorio::door_set_color(15);
  doorio::door_newline();
  doorio::door_printf("        %d Replies Posted.\r\n", posted);
  return static_cast<uint16_t>(posted + handled);
}

}  // namespace reply
