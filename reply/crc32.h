// The door's CRC-32: the reflected IEEE 802.3 table form (polynomial
// 0xEDB88320, register started at 0xFFFFFFFF) without the final inversion,
// so the value is the complement of the usual CRC-32 ("abc" gives
// 0xCADBBE3D). Stored checksums (the caller's last reply packet, the name
// checksums of the message index) depend on exactly this form.
#pragma once
#include <cstddef>
#include <cstdint>

namespace reply {

// CRC over count bytes at data; a count of 0 gives 0xFFFFFFFF.
uint32_t crc32_block(const void* data, uint16_t count);

// Goes on from a register value over more bytes (any length), so a long
// range can be taken in parts: crc32_block(p, n) == crc32_extend(0xFFFFFFFF, p, n).
uint32_t crc32_extend(uint32_t reg, const void* data, size_t count);

}  // namespace reply
