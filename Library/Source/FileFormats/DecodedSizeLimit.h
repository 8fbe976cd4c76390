// Bounds on the size of a decoded image. One is absolute, for the codings
// whose data can stand for almost any number of pixels in a few bytes: GIF's
// LZW codes and PIC's runs of a flat picture, ETC1S's run codes, an OpenEXR
// chunk of one colour. Their readers first weigh a declared size against what
// the file's data really decodes to; this limit is what stays where that
// count itself can reach beyond any sensible memory (a flat 60000 x 60000
// picture fits in a few kilobytes). It sits at 16384 x 16384 pixels, a 1 GiB
// RGBA8 texture, above the largest real textures and environment maps. The
// other holds a coding whose bytes each decode to a bounded number of bytes
// (PSD's and Radiance's run lengths) to that many times its file.
#pragma once

#include "Core/CheckedMath.h"
#include "ZYNTexLib/Result.h"

#include <cstdint>
#include <string>

namespace zyntexture {

constexpr uint64_t kMaxDecodedImageSide = 16384;
constexpr uint64_t kMaxDecodedImagePixels = kMaxDecodedImageSide * kMaxDecodedImageSide;

// "W x H pixels", as the refusals of an image's size name it.
inline std::string PixelsText(uint64_t width, uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Whether one image (one slice of one face, member and level) of this size is
// within the limit; sides of any size, without overflow.
inline bool WithinDecodedImageLimit(uint64_t width, uint64_t height)
{
    return width != 0 && height != 0 && width <= kMaxDecodedImagePixels && height <= kMaxDecodedImagePixels &&
           width * height <= kMaxDecodedImagePixels;
}

// The refusal of an image over the limit, naming the limit.
inline CResult FailOverDecodedImageLimit(uint64_t width, uint64_t height)
{
    return FailTooLarge(PixelsText(width, height) + ", over the limit of " +
                        std::to_string(kMaxDecodedImagePixels) + " (" +
                        std::to_string(kMaxDecodedImageSide) + " x " + std::to_string(kMaxDecodedImageSide) +
                        ") pixels an image may decode to");
}

// The most pixels an ordinary image may have on a side.
constexpr uint64_t kMaxImageSide = uint64_t(1) << 24;

// Weighs the size an ordinary image's header declares against the bytes of
// its file, for a coding whose every file byte decodes to at most
// maxExpansion bytes of pixelBytes-byte pixels: a side of 0 is invalid, and
// a side above kMaxImageSide or more decoded bytes than the file can yield
// too large, either named by the size.
inline CResult WeighImageSize(uint64_t width, uint64_t height, uint64_t pixelBytes, uint64_t fileBytes,
                              uint64_t maxExpansion)
{
    if (width == 0 || height == 0)
        return FailInvalid(PixelsText(width, height));
    uint64_t decoded = 0, limit = 0;
    if (width > kMaxImageSide || height > kMaxImageSide ||
        !(CheckedU64(width) * height * pixelBytes).Get(decoded) ||
        !(CheckedU64(fileBytes) * maxExpansion).Get(limit) || decoded > limit)
        return FailTooLarge(PixelsText(width, height));
    return CResult::Success();
}

} // namespace zyntexture
