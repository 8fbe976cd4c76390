// ZYNTC block codecs: ZYNTC I and II images and the ZYNTC HDR surfaces.
#pragma once

#include "ZYNTexLib/Result.h"

#include <cstdint>

namespace zyntexture {

// Decodes a ZYNTC I image (blocks in twiddled order) into width x height
// RGBA8 pixels, rows packed. bitsPerPixel is 2 or 4. Sides should be powers
// of two of at least 16 x 8 (2 bpp) or 8 x 8 (4 bpp). Otherwise only whole
// blocks decode, wrapping at the given sides, and the pixels they do not
// reach are not written; a block number that falls past the
// (width / block width) x (height / 4) blocks of the data reads as zeros.
// Returns the bytes the image occupies: width x height / 4 at 2 bpp,
// width x height / 2 at 4 bpp; 0, writing nothing, when source or
// destination is null.
uint32_t DecompressZYNTC(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                         uint32_t bitsPerPixel);

// Bytes of the encoded data of a width x height image of pixel format 0 to 5
// (ZYNTC II sides raised to whole blocks); 0 for other formats, an empty
// image or sides the encoder cannot take.
uint32_t GetZYNTCDataSize(uint32_t width, uint32_t height, uint32_t pixelFormat);

// Encodes width x height RGBA8 pixels (rows packed) as pixel format 0 to 5
// into GetZYNTCDataSize bytes at destination. quality 0 is the fastest
// encoder, 1 adds refinement, 2 to 7 run the compressor core with rising
// effort (every quality above 7 runs its highest). jobLimit caps the threads
// (0 = no cap); the bytes never depend on it. ZYNTC I needs power-of-two
// sides of at least 16 x 8 (2 bpp) or 8 x 8 (4 bpp); ZYNTC II takes any size,
// padding the last block column and row by repeating the image's last
// columns and rows. Fails for another format or a ZYNTC I size it cannot
// take (Unsupported), sides beyond the encoder's (TooLarge), an empty image,
// a null pointer or an encoder failure (Invalid). Running out of memory
// throws std::bad_alloc, whatever the job limit.
CResult CompressZYNTC(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                      uint32_t pixelFormat, uint32_t quality, uint32_t jobLimit);

// Bytes of one ZYNTC HDR surface (formats 55 to 58) of width x height; 0 for
// other formats.
uint32_t GetZYNTCHDRDataSize(uint32_t width, uint32_t height, uint32_t pixelFormat);

// Decodes one ZYNTC HDR surface (a 4 bpp luminance image followed by a chroma
// image, both of the base variant) into width x height pixels of three
// floats (red, green, blue), rows packed. chroma2bpp and versionII pick the
// format: 55 (true, false), 56 (false, false), 57 (true, true), 58 (false,
// true). source must hold GetZYNTCHDRDataSize bytes. Fails, leaving
// destination untouched, for an empty image or a null pointer (Invalid), a
// side too large or memory that runs out (TooLarge).
CResult DecompressZYNTCHDR(const uint8_t* source, float* destination, uint32_t width, uint32_t height,
                           bool chroma2bpp, bool versionII);

} // namespace zyntexture
