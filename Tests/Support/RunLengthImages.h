// Radiance HDR and PSD files of one colour at any size, in the run lengths
// of their formats: a picture of hundreds of megabytes takes a few megabytes
// of file, as the files' own writers would store it.
#pragma once

#include "Core/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zyntest {

// The header and empty sections of an RGB PSD (version 1) or PSB (version
// 2), up to and with the compression word.
inline std::vector<uint8_t> PsdHeader(uint32_t version, uint32_t channels, uint32_t w, uint32_t h, uint32_t depth,
                                      uint32_t compression)
{
    using namespace zyntexture;
    std::vector<uint8_t> b = {'8', 'B', 'P', 'S'};
    AppendBE16(b, version);
    b.resize(12, 0);
    AppendBE16(b, channels);
    AppendBE32(b, h);
    AppendBE32(b, w);
    AppendBE16(b, depth);
    AppendBE16(b, 3);
    b.resize(b.size() + (version == 2 ? 16 : 12), 0); // the three section lengths
    AppendBE16(b, compression);
    return b;
}

// A black PSD of w x h pixels, `channels` planes of `depth`-bit samples,
// each plane in PackBits runs of 128 zero bytes (the rows' length table
// holds zeros, as the decoder does not need it).
inline std::vector<uint8_t> BlackPackBitsPsd(uint32_t w, uint32_t h, uint32_t depth, uint32_t channels)
{
    std::vector<uint8_t> b = PsdHeader(1, channels, w, h, depth, 1);
    b.resize(b.size() + size_t(channels) * h * 2, 0);
    const uint64_t planeBytes = uint64_t(w) * h * (depth / 8);
    for (uint32_t c = 0; c < channels; ++c)
        for (uint64_t left = planeBytes; left > 0;) {
            const uint64_t n = std::min<uint64_t>(left, 128);
            b.insert(b.end(), {n == 1 ? uint8_t(0) : uint8_t(257 - n), 0}); // a lone byte is a literal
            left -= n;
        }
    return b;
}

// A Radiance file of w x h pixels (w from 8 to 32767) of one colour, each
// scanline run-length coded: runs of up to 127 pixels for each component.
inline std::vector<uint8_t> FlatRunLengthHdr(uint32_t w, uint32_t h)
{
    const std::string header =
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
    std::vector<uint8_t> scanline = {2, 2, uint8_t(w >> 8), uint8_t(w)};
    for (const uint8_t component : {0x80, 0x40, 0x20, 0x81})
        for (uint32_t left = w; left > 0;) {
            const uint32_t n = std::min<uint32_t>(left, 127);
            scanline.insert(scanline.end(), {uint8_t(128 + n), component});
            left -= n;
        }
    std::vector<uint8_t> b(header.begin(), header.end());
    for (uint32_t y = 0; y < h; ++y)
        b.insert(b.end(), scanline.begin(), scanline.end());
    return b;
}

} // namespace zyntest
