// The bit writer of the BasisLZ bitstreams, the mirror of CBasisBitReader:
// bits enter each byte from bit 0 up, bytes in address order, and the last
// byte is padded with zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zyntexture::basis {

class CBasisBitWriter {
public:
    // Appends the low n bits of v (n <= 32), bit 0 first.
    void Put(uint32_t v, uint32_t n)
    {
        if (n == 0)
            return;
        m_Buffer |= uint64_t(v & (n == 32 ? ~0u : (1u << n) - 1)) << m_Count;
        m_Count += n;
        m_Bits += n;
        while (m_Count >= 8) {
            m_Bytes.push_back(uint8_t(m_Buffer));
            m_Buffer >>= 8;
            m_Count -= 8;
        }
    }
    // A chunked variable-length number (see CBasisBitReader::GetVLC).
    void PutVLC(uint32_t v, uint32_t chunkBits)
    {
        const uint32_t mask = (1u << chunkBits) - 1;
        for (;;) {
            const uint32_t data = v & mask;
            v = chunkBits >= 32 ? 0 : v >> chunkBits;
            Put(data | (v ? 1u << chunkBits : 0), chunkBits + 1);
            if (!v)
                return;
        }
    }
    uint64_t BitCount() const { return m_Bits; }
    // The bytes written so far, the last one padded; the writer is then empty.
    std::vector<uint8_t> Finish()
    {
        if (m_Count)
            m_Bytes.push_back(uint8_t(m_Buffer));
        std::vector<uint8_t> out;
        out.swap(m_Bytes);
        m_Buffer = 0;
        m_Count = 0;
        m_Bits = 0;
        return out;
    }

private:
    std::vector<uint8_t> m_Bytes;
    uint64_t m_Buffer = 0;
    uint32_t m_Count = 0;
    uint64_t m_Bits = 0;
};

// Bits a chunked variable-length number takes.
inline uint32_t BasisVLCBits(uint32_t v, uint32_t chunkBits)
{
    uint32_t groups = 1;
    while (chunkBits < 32 && (v >>= chunkBits) != 0)
        ++groups;
    return groups * (chunkBits + 1);
}

} // namespace zyntexture::basis
