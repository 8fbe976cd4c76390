// The CRC-16 of the .basis container: polynomial 0x1021, most significant bit
// first, register started at 0xFFFF and inverted at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyntexture::basis {

// The checksum of size bytes. Passing an earlier result as `crc` continues it,
// so the CRC of two pieces equals the CRC of their concatenation; 0 starts anew.
uint16_t BasisCRC16(const void* data, size_t size, uint16_t crc = 0);

} // namespace zyntexture::basis
