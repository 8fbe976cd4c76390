// The bit reader of the BasisLZ bitstreams: bits leave each byte from bit 0
// up, bytes in address order. Reading past the end gives zero bits, as the
// format defines; callers bound their own loops, and ask Overran() where
// codes that run past the end mean the data stopped early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zyntexture::basis {

class CBasisBitReader {
public:
    CBasisBitReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    // The next n bits (n <= 32), the first one read in bit 0.
    uint32_t Get(uint32_t n)
    {
        if (n == 0)
            return 0;
        Fill();
        const uint32_t v = uint32_t(m_Buffer & ((uint64_t(1) << n) - 1));
        m_Buffer >>= n;
        m_Count -= n;
        return v;
    }
    // The next n bits (n <= 32) without consuming them.
    uint32_t Peek(uint32_t n)
    {
        Fill();
        return uint32_t(m_Buffer & ((uint64_t(1) << n) - 1));
    }
    void Skip(uint32_t n)
    {
        Fill();
        m_Buffer >>= n;
        m_Count -= n;
    }
    // A chunked variable-length number: groups of chunkBits data bits, each
    // followed by a continuation bit, least significant group first.
    uint32_t GetVLC(uint32_t chunkBits)
    {
        const uint32_t mask = (1u << chunkBits) - 1;
        uint32_t v = 0;
        for (uint32_t shift = 0;;) {
            const uint32_t group = Get(chunkBits + 1);
            v |= (group & mask) << shift;
            shift += chunkBits;
            if (!(group >> chunkBits) || shift >= 32)
                return v;
        }
    }

    // Whether more bits were consumed than the data holds.
    bool Overran() const { return uint64_t(m_Pos) * 8 - m_Count > uint64_t(m_Size) * 8; }

private:
    void Fill()
    {
        if (m_Count > 56)
            return;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (m_Pos < m_Size && m_Size - m_Pos >= 8) {
            // Whole bytes up to 57..64 buffered bits in one load.
            uint64_t word;
            std::memcpy(&word, m_Data + m_Pos, 8);
            m_Buffer |= word << m_Count;
            m_Pos += (63 - m_Count) >> 3;
            m_Count |= 56;
            return;
        }
#endif
        while (m_Count <= 56) {
            const uint64_t byte = m_Pos < m_Size ? m_Data[m_Pos] : 0;
            ++m_Pos;
            m_Buffer |= byte << m_Count;
            m_Count += 8;
        }
    }

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
    uint64_t m_Buffer = 0;
    uint32_t m_Count = 0;
};

} // namespace zyntexture::basis
