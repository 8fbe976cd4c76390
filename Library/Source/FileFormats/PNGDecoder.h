// The PNG decoder for the common files: 8- and 16-bit grey, grey with alpha,
// RGB and RGBA, not interlaced, without palette or transparency chunk. zlib
// inflates on the calling thread while a pool thread reverses the row filters
// behind it, in place in the texture's buffer. Everything else (and any file
// this decoder finds fault with) is left to stb_image, whose verdict then
// decides, so the set of accepted files and their samples stay stb_image's.
#pragma once

#include "ZYNTexLib/Texture.h"

#include <cstddef>
#include <cstdint>

namespace zyntexture {

struct SPNGImage {
    uint32_t Width = 0, Height = 0;
    uint32_t Channels = 0;    // 1 to 4
    uint32_t SampleBytes = 0; // 1 or 2 (native byte order)
};

// Decodes the PNG in file[0, size) into out (resized to the image) when it is
// one this decoder takes and the decoded size is at most maxDecodedBytes.
// False when it declines or finds a fault; out's contents are then undefined.
[[nodiscard]] bool DecodePNGDirect(const uint8_t* file, size_t size, uint64_t maxDecodedBytes,
                                   CTextureBuffer& out, SPNGImage& image);

// Whether a PNG of width x height pixels (neither 0) is within stb_image's
// limits: sides up to 2^24 pixels, and at most 2^30 bytes at one byte a
// sample. channels: 1 to 4, a palette image counting four.
[[nodiscard]] bool PNGSizeWithinLimits(uint32_t width, uint32_t height, uint32_t channels);

// Reverses PNG filter `filter` (0-4) for one row of rowBytes bytes with bpp
// bytes per pixel (1-8). prior is the previous decoded row, null for the first
// row. raw may lie inside cur's row at a higher address (in-place decoding);
// any other overlap is not allowed. simd false forces the plain code (for
// tests). False for a filter type above 4.
[[nodiscard]] bool UnfilterPNGRow(uint8_t filter, uint32_t bpp, const uint8_t* raw, const uint8_t* prior,
                                  uint8_t* cur, size_t rowBytes, bool simd = true);

// Whether the faster decoder is used (tests may turn it off).
bool PNGDirectDecodingEnabled();

} // namespace zyntexture
