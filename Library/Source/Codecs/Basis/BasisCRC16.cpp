#include "Codecs/Basis/BasisCRC16.h"

namespace zyntexture::basis {

uint16_t BasisCRC16(const void* data, size_t size, uint16_t crc)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t r = uint16_t(~crc);
    for (size_t i = 0; i < size; ++i) {
        uint32_t x = ((r >> 8) ^ p[i]) & 0xFF;
        x ^= x >> 4;
        r = ((r << 8) ^ (x << 12) ^ (x << 5) ^ x) & 0xFFFF;
    }
    return uint16_t(~r);
}

} // namespace zyntexture::basis
