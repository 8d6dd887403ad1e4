// Spitfire's message base: four files per conference sharing one base name.
//   .DAT  text in 128-byte blocks (TextBlock)
//   .PTR  256-byte message headers (MessageHeaderRecord)
//   .IDX  16-byte index records, same order as .PTR (MessageIndexRecord)
//   .LMR  one signed 32-bit last-read number per user, at record_number * 4
// Numbers are little-endian; texts are a length byte and the characters.
// Other nodes and the BBS use the same files at the same time: every file is
// opened with sharing allowed, readers take no locks, writers append only.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/file.h"
#include "host/status.h"

namespace spitfire {

struct ConferenceTable;

constexpr int kIndexRecordSize = 16;
constexpr int kHeaderRecordSize = 256;
constexpr int kTextBlockSize = 128;
constexpr int kBlockTextSize = 127;                                // text bytes a block holds
constexpr int kMaxPostedBlocks = 511;                              // a message written by the door
constexpr int kMaxPostedText = kMaxPostedBlocks * kBlockTextSize;  // 64,897
constexpr size_t kMaxReadText = 65536;                             // text collected from one message
constexpr uint8_t kLineEnd = 0x01;                                 // ends a line; writers put a blank after it
constexpr int kLastReadSlotSize = 4;

// A length-prefixed text field of N characters. The stored length byte may
// exceed N in a damaged file: text() never reaches past the field.
template <int N>
struct LengthText {
  uint8_t length = 0;
  char chars[N] = {};

  static constexpr int kWidth = N;
  std::string_view text() const { return {chars, length < N ? length : static_cast<size_t>(N)}; }
  // text() up to its first NUL: a damaged length byte can take in the zero
  // bytes after the text.
  std::string_view stored_text() const {
    const std::string_view t = text();
    return t.substr(0, t.find('\0'));
  }
  // Stores s cut to N characters; the bytes after it become zero.
  void set(std::string_view s) {
    size_t n = s.size() < static_cast<size_t>(N) ? s.size() : static_cast<size_t>(N);
    for (int i = 0; i < N; ++i) chars[i] = static_cast<size_t>(i) < n ? s[i] : '\0';
    length = static_cast<uint8_t>(n);
  }
};

// .IDX record, 16 bytes.
struct MessageIndexRecord {
  uint32_t from_crc = 0;      // 0: CRC-32 of the sender's name (readers ignore it)
  uint32_t to_crc = 0;        // 4: CRC-32 of the addressee's name
  int32_t number = 0;         // 8: message number
  int32_t thread_number = 0;  // 12: first message of the thread; own number if no reply
};

void encode_index(const MessageIndexRecord& r, uint8_t out[kIndexRecordSize]);
MessageIndexRecord decode_index(const uint8_t in[kIndexRecordSize]);

// .PTR record, 256 bytes. decode/encode keep every byte (including the bytes
// after each text's length), so a decoded record encodes to the same bytes.
struct MessageHeaderRecord {
  uint8_t date_time_length = 17;  // 0
  char date[8] = {};              // 1: MM-DD-YY (MM/DD/YY when the door used today's date)
  char date_time_blank = ' ';     // 9
  char time[8] = {};              // 10: HH:MM:SS
  LengthText<30> from;            // 18
  LengthText<30> to;              // 49
  LengthText<30> to_copy;         // 80: the door writes the same name as to
  LengthText<40> subject;         // 111
  uint8_t echo_flag = 0;          // 152: export to a network
  uint8_t reserved_153 = 0;       // 153
  uint8_t reserved_154 = 0;       // 154
  uint8_t thread_flag = 0;        // 155: a reply, or a reply to it exists
  uint8_t thread_start = 0;       // 156: set when the first reply to it is posted
  uint8_t private_flag = 0;       // 157
  uint8_t deleted_flag = 0;       // 158
  uint8_t received_flag = 0;      // 159
  uint16_t first_block = 0;       // 160: first .DAT block of the text
  uint16_t block_count = 0;       // 162
  uint16_t conference = 0;        // 164
  int32_t number = 0;             // 166
  int32_t thread_number = 0;      // 170
  LengthText<81> poster_mark;     // 174: in network conferences, who uploaded it
};

// Byte offsets within the .PTR record that are rewritten in place.
constexpr int kThreadFlagOffset = 155;
constexpr int kThreadStartOffset = 156;
constexpr int kReceivedOffset = 159;

void encode_header(const MessageHeaderRecord& h, uint8_t out[kHeaderRecordSize]);
MessageHeaderRecord decode_header(const uint8_t in[kHeaderRecordSize]);
// The same into *h, every field overwritten: a reader of many headers
// decodes each one in place instead of building and copying a record.
void decode_header(const uint8_t in[kHeaderRecordSize], MessageHeaderRecord* h);

// .DAT block, 128 bytes: used count (1-127), then the text bytes.
struct TextBlock {
  uint8_t used = 0;
  uint8_t text[kBlockTextSize] = {};
};

// --- Names and pointers ------------------------------------------------------

// t's message_base_prefix + n, one leading zero below 10: "...SFMSG07", "...SFMSG120".
std::string base_name(const ConferenceTable& t, int n);
// base_name(t, n) + extension (".DAT", ".PTR", ".IDX", ".LMR").
std::string base_file(const ConferenceTable& t, int n, const char* extension);

// What reading or writing the caller's last-read slot ran into; the callers
// report it (slot_failure_lines) at the moment it happened. Each failure
// names the file, the system's reason and its entry: the .LMR cannot be
// opened for reading (kTextLastReadUnopened, shown with n), the caller's
// slot cannot be read (kTextLastReadUnread), the .IDX to read or the .LMR
// to write cannot be opened (kTextBaseFilesUnopened, shown with n), the
// caller's slot cannot be written (kTextLastReadUnwritten).
struct SlotReport {
  int conference = 0;      // n
  host::Status last_read;  // the .LMR, read or written
  host::Status index;      // the .IDX (reading only)
};
// The lines to report for r, in the order met; none when nothing failed.
std::vector<std::string> slot_failure_lines(const SlotReport& r);

// Messages of a base whose .IDX and .PTR have these sizes that have both
// records whole. A writer that died (or failed) part-way may have left an
// .IDX record without its .PTR record, and partial records at the ends; the
// complete messages come first.
inline int64_t complete_messages(int64_t idx_size, int64_t ptr_size) {
  return std::min(std::max<int64_t>(0, idx_size) / kIndexRecordSize,
                  std::max<int64_t>(0, ptr_size) / kHeaderRecordSize);
}

// Entry k (conference k + 1) of t: last_read from the caller's .LMR slot, low_number and high_number
// from the first and last .IDX records of complete messages (those with their
// .PTR record; a base without any leaves the range unchanged). Failures are
// returned and leave last_read 0, the range unchanged.
SlotReport read_last_read(ConferenceTable& t, int k);
struct MessageBaseFiles;
// The same with the conference's base already open (open_for_reading): the
// range comes from its .IDX and .PTR, and only the .LMR is opened.
SlotReport read_last_read(ConferenceTable& t, int k, MessageBaseFiles& base);
// read_last_read for every entry below conference_count, readable or not;
// the reports of those that failed, in conference order.
[[nodiscard]] std::vector<SlotReport> load_all_pointers(ConferenceTable& t);
// Stores value in the caller's slot of conference n's .LMR (the file is
// never created).
// last_read is kFileUnopened when the file cannot be opened (nothing
// written), kSlotUnwritten when the write fails.
[[nodiscard]] SlotReport write_last_read(const ConferenceTable& t, int n, int32_t value);

// --- Reading -------------------------------------------------------------------

// The three files a reader or writer uses (.LMR is opened on its own).
struct MessageBaseFiles {
  host::File dat;
  host::File idx;
  host::File ptr;
  // Where the last append through these files left each end (-1: none
  // yet): the next append tries its locks there first.
  int64_t idx_end = -1;
  int64_t dat_end = -1;
  int64_t ptr_end = -1;
  int32_t last_number = 0;  // the number that append gave (with the ends set)
};

// Readers: .DAT and .IDX read-only, .PTR read-write (received flags).
// False when any of them cannot be opened; what was opened is closed again.
bool open_for_reading(const ConferenceTable& t, int n, MessageBaseFiles* files);
// Writers: all three read-write, none created. False as above.
bool open_for_writing(const ConferenceTable& t, int n, MessageBaseFiles* files);

// Positions idx at the first record whose number is greater than value (the
// end of the file when value is at or above the last number). The matching
// .PTR position is idx.tell() * 16. Returns false when the file holds no
// whole record. Searches backward from the end in large reads, so the cost
// follows the number of new messages, not the size of the base. A partial
// trailing record is ignored.
bool find_first_after(host::File& idx, int32_t value);

// Reads one whole record at the file's position; false at the end or on a
// partial record.
bool read_index_record(host::File& idx, MessageIndexRecord* r);
bool read_header_record(host::File& ptr, MessageHeaderRecord* h);

// Collects the text of message h from the .DAT file into buffer (at most
// capacity bytes, normally kMaxReadText; more is dropped). Blocks past the
// end of the file end the text; a used count above 127 counts as 127 and a
// count of 0 adds nothing. With drop_line_end_block the last block is left
// out when it holds exactly two bytes of which the first is 01 (network
// conferences). Line ends are returned as stored (01 and a blank). Returns
// the number of bytes put into buffer.
size_t read_message_text(host::File& dat, const MessageHeaderRecord& h, uint8_t* buffer, size_t capacity,
                         bool drop_line_end_block = false);
std::string read_message_text(host::File& dat, const MessageHeaderRecord& h, bool drop_line_end_block = false);

// Sets the received flag of the .PTR record that starts at record_offset:
// one byte is written, nothing else in the record changes. The file is left
// positioned after the record, so a sequential reader goes on. Sets
// h->received_flag too when h is given. No lock is taken.
bool mark_received(host::File& ptr, int64_t record_offset, MessageHeaderRecord* h = nullptr);

// --- Appending ---------------------------------------------------------------

// What the poster supplies. The appender fills number, thread_number,
// thread_flag (when the reference is found), first_block, block_count,
// conference, date_time_length and the bytes the door always writes as 0
// (153, 154, 158, 159); everything else in header is written as given.
struct NewMessage {
  MessageHeaderRecord header;  // date/time, names, subject, echo, private, poster mark
  uint32_t from_crc = 0;       // crc32_block of header.from as stored
  uint32_t to_crc = 0;         // crc32_block of header.to as stored
  int32_t reference = 0;       // number of the message answered; <= 0 for none
  std::string_view text;       // line ends as 01 + blank; trailing blanks are cut
};

enum class AppendResult {
  kPosted,
  kOpenFailed,   // a base file could not be opened
  kLockFailed,   // a region lock could not be had in the lock wait
  kReadFailed,   // the .IDX could not be read for the last number
  kWriteFailed,  // a write into the base failed
  kBaseFull,     // the text would start past block 65535, or no number is left
};

struct AppendOutcome {
  AppendResult result = AppendResult::kOpenFailed;
  int32_t number = 0;  // the new message's number
  int32_t thread_number = 0;
  bool linked = false;  // the reference was found in the base
  // Of a failure: the file (a read or write failure) or the base's name,
  // the system's reason (0 when it gave none), and for kOpenFailed entry
  // kTextBaseUnopenedToPost.
  host::Status status;
};
// What the poster reports for a failed append: entry 26, a blank and the
// base's name (kOpenFailed); "* Error during record-locking mechanism";
// "* Error reading " and the .IDX; "* Error writing " and the file, with
// ": " and the system's reason when there is one; "* Message base full: "
// and the base's name. "" for kPosted.
std::string append_failure_line(const AppendOutcome& out);

// Step 7 of posting: the reply's 8-character date and 5-character time (QWK
// header offsets 8 and 16), or the day's date and time of the post (today
// MM/DD/YY, now_time HH:MM:SS, 8 characters each) when the date's first
// byte is below '0' or 80h or above. Sets date_time_length 17.
void set_post_date_time(MessageHeaderRecord* h, const char* reply_date8, const char* reply_time5, const char* today8,
                        const char* now_time8);

// Whether an append takes the region locks. Every run of the door does: a
// node started without its own configuration beside one started with it
// would otherwise number messages alike. kNone is for a caller that owns the
// base alone (measurements, tests).
enum class Locking { kRegionLocks, kNone };

// How an append deals with the other nodes' writers.
struct AppendOptions {
  Locking locking = Locking::kRegionLocks;
  // How long the locks are waited for while another node holds a region
  // (ms; below 0 taken as 0).
  int lock_wait_ms = 10000;
};

// Appends msg to conference n: number one above the last complete message
// (1 in an empty base), reply link found by binary search over the .IDX,
// the answered message's thread and thread-start flags set when it had none,
// then the .IDX record, the text blocks (one write) and the .PTR record.
// The three regions past the ends (.IDX 16, .DAT 32,767, .PTR 256 bytes, in
// that order) are locked before the last number is read, waiting up to
// options.lock_wait_ms for another node, so two nodes never give two
// messages one number.
//
// A message is complete when both its .IDX and its .PTR record are whole.
// A writer that died or failed part-way can leave an .IDX record without a
// header (an orphan) and partial records at the ends: the new .IDX record
// takes the orphan's place and the new header follows the last whole .PTR
// record, so the two files stay in step; text blocks without a header stay
// where they are. A write that fails is reported with the file and the
// system's reason and leaves no more than a crash at that point would.
// On success the conference's high_number in t becomes the new number
// (callers do not add to it).
AppendOutcome append_message(ConferenceTable& t, int n, const NewMessage& msg, const AppendOptions& options = {});
// The same with files opened by open_for_writing (left open for the caller).
AppendOutcome append_message(ConferenceTable& t, int n, MessageBaseFiles& files, const NewMessage& msg,
                             const AppendOptions& options = {});

// Appends a run of messages (a reply packet) with the three files of one
// conference kept open between them, opened again when the conference
// changes. Each append still takes the region locks and reads the ends and
// the last number under them, so other nodes may append in between.
class MessageAppender {
 public:
  // Posts into the bases of t, whose high numbers it keeps up to date.
  explicit MessageAppender(ConferenceTable& t) : table_(&t) {}
  AppendOutcome append(int n, const NewMessage& msg, const AppendOptions& options = {});
  void close();

 private:
  ConferenceTable* table_;
  int conference_ = 0;  // whose files are open; 0: none
  MessageBaseFiles files_;
};

}  // namespace spitfire
