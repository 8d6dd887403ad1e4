// Byte layout of the .IDX and .PTR records.
#include <cstring>

#include "spitfire/bytes.h"
#include "spitfire/message_base.h"

namespace spitfire {

namespace {

// Writes N + 1 bytes: the length byte, then all N characters whatever the length says. Bytes
// behind the visible text are thus kept when a record is read and written back.
template <int N>
void put_text(uint8_t* p, const LengthText<N>& t) {
  p[0] = t.length;
  std::memcpy(p + 1, t.chars, N);
}

// Takes the length byte as stored, even when it is larger than N. The characters copied are always
// N, so a damaged length cannot move the copy past the field.
template <int N>
void get_text(const uint8_t* p, LengthText<N>* t) {
  t->length = p[0];
  std::memcpy(t->chars, p + 1, N);
}

}  // namespace

void encode_index(const MessageIndexRecord& r, uint8_t out[kIndexRecordSize]) {
  put_u32(out + 0, r.from_crc);
  put_u32(out + 4, r.to_crc);
  // find_first_after reads this number straight from the raw bytes at offset 8, so the two places
  // must agree.
  put_i32(out + 8, r.number);
  put_i32(out + 12, r.thread_number);
}

MessageIndexRecord decode_index(const uint8_t in[kIndexRecordSize]) {
  MessageIndexRecord r;
  r.from_crc = get_u32(in + 0);
  r.to_crc = get_u32(in + 4);
  r.number = get_i32(in + 8);
  r.thread_number = get_i32(in + 12);
  return r;
}

// The fields follow one another without a gap, so all 256 bytes are set and out need not be
// cleared first. A text of width N takes N + 1 bytes: from starts at 18 with width 30, so to
// starts at 49.
void encode_header(const MessageHeaderRecord& h, uint8_t out[kHeaderRecordSize]) {
  out[0] = h.date_time_length;
  std::memcpy(out + 1, h.date, 8);
  out[9] = static_cast<uint8_t>(h.date_time_blank);
  std::memcpy(out + 10, h.time, 8);
  put_text(out + 18, h.from);
  put_text(out + 49, h.to);
  put_text(out + 80, h.to_copy);
  put_text(out + 111, h.subject);
  out[152] = h.echo_flag;
  out[153] = h.reserved_153;
  out[154] = h.reserved_154;
  out[155] = h.thread_flag;
  out[156] = h.thread_start;
  out[157] = h.private_flag;
  out[158] = h.deleted_flag;
  // mark_received patches this single byte in the file without encoding the record again.
  out[159] = h.received_flag;
  put_u16(out + 160, h.first_block);
  put_u16(out + 162, h.block_count);
  put_u16(out + 164, h.conference);
  put_i32(out + 166, h.number);
  put_i32(out + 170, h.thread_number);
  put_text(out + 174, h.poster_mark);
}

MessageHeaderRecord decode_header(const uint8_t in[kHeaderRecordSize]) {
  MessageHeaderRecord h;
  decode_header(in, &h);
  return h;
}

// Mirrors encode_header offset by offset; a change to one must be made in the other. Every field
// is assigned, so h may hold an earlier header.
void decode_header(const uint8_t in[kHeaderRecordSize], MessageHeaderRecord* h) {
  h->date_time_length = in[0];
  std::memcpy(h->date, in + 1, 8);
  h->date_time_blank = static_cast<char>(in[9]);
  std::memcpy(h->time, in + 10, 8);
  get_text(in + 18, &h->from);
  get_text(in + 49, &h->to);
  get_text(in + 80, &h->to_copy);
  get_text(in + 111, &h->subject);
  h->echo_flag = in[152];
  h->reserved_153 = in[153];
  h->reserved_154 = in[154];
  h->thread_flag = in[155];
  h->thread_start = in[156];
  h->private_flag = in[157];
  h->deleted_flag = in[158];
  h->received_flag = in[159];
  h->first_block = get_u16(in + 160);
  h->block_count = get_u16(in + 162);
  h->conference = get_u16(in + 164);
  h->number = get_i32(in + 166);
  h->thread_number = get_i32(in + 170);
  get_text(in + 174, &h->poster_mark);
}

}  // namespace spitfire
