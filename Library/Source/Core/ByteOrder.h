// Loads and stores of file numbers whatever the machine's byte order: the
// formats store theirs little-endian, except PNG's big-endian chunk fields.
#pragma once

#include <cstdint>
#include <vector>

namespace zyntexture {

inline uint32_t LoadU16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

inline uint32_t LoadU24(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

inline uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t LoadU64(const uint8_t* p)
{
    return uint64_t(LoadU32(p)) | uint64_t(LoadU32(p + 4)) << 32;
}

inline int32_t LoadI32(const uint8_t* p)
{
    return int32_t(LoadU32(p));
}

// The NB (1 to 8) bytes at p as a little-endian number, for pixel loops. Odd
// sizes load as a wider and a narrower piece: copying them into a zeroed word
// instead stalls every pixel on a failed store forward.
template <int NB>
inline uint64_t LoadLittle(const uint8_t* p)
{
    static_assert(NB >= 1 && NB <= 8, "one to eight bytes");
    if constexpr (NB == 1)
        return p[0];
    else if constexpr (NB == 2)
        return LoadU16(p);
    else if constexpr (NB == 4)
        return LoadU32(p);
    else if constexpr (NB == 8)
        return LoadU64(p);
    else {
        constexpr int kLow = NB > 4 ? 4 : 2;
        return LoadLittle<kLow>(p) | LoadLittle<NB - kLow>(p + kLow) << (8 * kLow);
    }
}

inline uint32_t LoadBE16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

inline uint32_t LoadBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void StoreU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void StoreU24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

inline void StoreU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline void StoreU64(uint8_t* p, uint64_t v)
{
    StoreU32(p, uint32_t(v));
    StoreU32(p + 4, uint32_t(v >> 32));
}

inline void AppendU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void AppendBE16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void AppendBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

inline void AppendU64(std::vector<uint8_t>& out, uint64_t v)
{
    AppendU32(out, uint32_t(v));
    AppendU32(out, uint32_t(v >> 32));
}

// Zero bytes that bring n up to a multiple of 4 (KTX pads rows, faces,
// levels and key/value pairs so).
inline uint32_t PaddingTo4(uint64_t n)
{
    return uint32_t((4 - n % 4) % 4);
}

} // namespace zyntexture
