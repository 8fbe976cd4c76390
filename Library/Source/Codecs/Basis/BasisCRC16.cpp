#include "Codecs/Basis/BasisCRC16.h"

#include <array>

namespace zyntexture::basis {
namespace {

// The register update for one byte, from the top byte of the register XOR the input.
constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t x = i ^ (i >> 4);
        table[i] = uint16_t((x << 12) ^ (x << 5) ^ x);
    }
    return table;
}
constexpr std::array<uint16_t, 256> kTable = MakeTable();

} // namespace

uint16_t BasisCRC16(const void* data, size_t size, uint16_t crc)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t r = uint16_t(~crc);
    for (size_t i = 0; i < size; ++i)
        r = ((r << 8) ^ kTable[((r >> 8) ^ p[i]) & 0xFF]) & 0xFFFF;
    return uint16_t(~r);
}

} // namespace zyntexture::basis
