// The QwkMessageHeader the scan writes for a Spitfire message: the status
// from the private and received flags, number, date, time, the names
// upper-cased, the subject, the reference when the message answers an
// earlier one of its thread, the block count, conference and logical number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "qwk/qwk_header.h"
#include "spitfire/message_base.h"

namespace qwk {

// The header as fields, for reading and for tests.
QwkMessageHeader scan_header(const spitfire::MessageHeaderRecord& h, int conference, uint16_t logical_number,
                             size_t block_count);

// The same bytes as encode_header(scan_header(...)), written straight into
// out without building the field strings: the scan's per-message path.
void encode_scan_header(const spitfire::MessageHeaderRecord& h, int conference, uint16_t logical_number,
                        size_t block_count, std::span<uint8_t, kBlockSize> out);

}  // namespace qwk
