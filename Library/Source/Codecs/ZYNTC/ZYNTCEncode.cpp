// The ZYNTC encode entry: the quality level picks the encoder, and ZYNTC II
// images that are not whole blocks are padded first.
#include "ZYNTexLib/PixelFormat.h"
#include "ZYNTexLib/StringUtils.h"
#include "ZYNTexLib/WorkerPool.h"
#include "ZYNTexLib/ZYNTC.h"

#include "Codecs/ZYNTC/ZYNTCCodec.h"
#include "Codecs/ZYNTC/ZYNTCCompressor.h"
#include "Codecs/ZYNTC/amtc/amtcimage.h"

#include <cstring>
#include <new>
#include <vector>

namespace zyntexture {
namespace {

// Refinement rounds of the class compressors at quality 1.
constexpr uint32_t kFastIterations = 8;

// Sum of squared RGBA differences between the source and the blocks as
// the transcode decodes them, on the compressors' terms.
bool DecodedError(const uint8_t* blocks, const uint8_t* source, uint32_t width, uint32_t height, bool versionII,
                  bool twoBpp, std::vector<uint8_t>& scratch, uint64_t& error)
{
    if (versionII) {
        if (!DecompressAmtcImage(blocks, scratch.data(), width, height, 1, twoBpp ? 1 : 0))
            return false;
    } else {
        DecompressZYNTC(blocks, scratch.data(), width, height, twoBpp ? 2 : 4);
    }
    error = 0;
    for (size_t p = 0; p < scratch.size(); p += 4)
        // ZYNTC II shows nothing of a transparent pixel: only its alpha counts.
        for (size_t c = versionII && source[p + 3] == 0 ? 3 : 0; c < 4; ++c) {
            const int d = int(scratch[p + c]) - int(source[p + c]);
            error += uint64_t(d * d);
        }
    return true;
}

// Quality 1: the refined class compressor, unless what quality 0 writes
// decodes closer to the source; quality 1 is never the worse of the two.
bool EncodeRefined(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height, bool versionII,
                   bool twoBpp, uint32_t jobLimit)
{
    // ZYNTC I 4 bpp: the compressor's model is the decoder itself (every
    // pixel's weight comes from its own block, colours as unpacked), and its
    // best round is never worse than the unrefined start, which is what
    // quality 0 writes.
    if (!versionII && !twoBpp)
        return RunZYNTCClassCompressor(source, destination, width, height, false, false, kFastIterations, jobLimit);
    std::vector<uint8_t> fastest;
    try {
        fastest.resize(size_t(width) * height / (twoBpp ? 4 : 2));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool fastEncoder = versionII && !twoBpp;
    if (!RunZYNTCClassCompressor(source, destination, width, height, versionII, twoBpp, kFastIterations, jobLimit,
                                 fastEncoder ? nullptr : fastest.data()))
        return false;
    if (fastEncoder)
        CompressZYNTCII4bppFast(source, fastest.data(), width, height, jobLimit);
    if (std::memcmp(fastest.data(), destination, fastest.size()) == 0)
        return true;
    // Both decodes at once. A pool job must not throw: a decoder that runs
    // out of memory fails the encode instead.
    std::vector<uint8_t> scratch[2];
    try {
        for (std::vector<uint8_t>& s : scratch)
            s.resize(size_t(width) * height * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint8_t* candidates[2] = {destination, fastest.data()};
    uint64_t errors[2] = {0, 0};
    bool decoded[2] = {false, false};
    ParallelFor(2, jobLimit, [&](uint32_t i) {
        try {
            decoded[i] = DecodedError(candidates[i], source, width, height, versionII, twoBpp, scratch[i], errors[i]);
        } catch (const std::bad_alloc&) {
            decoded[i] = false;
        }
    });
    if (!decoded[0] || !decoded[1])
        return false;
    if (errors[1] < errors[0])
        std::memcpy(destination, fastest.data(), fastest.size());
    return true;
}

} // namespace

bool EncodeZYNTCByQuality(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                          bool versionII, bool twoBpp, uint32_t quality, uint32_t jobLimit)
{
    switch (quality) {
    case 0:
        if (versionII && !twoBpp) {
            CompressZYNTCII4bppFast(source, destination, width, height, jobLimit);
            return true;
        }
        return RunZYNTCClassCompressor(source, destination, width, height, versionII, twoBpp, 0, jobLimit);
    case 1:
        return EncodeRefined(source, destination, width, height, versionII, twoBpp, jobLimit);
    default:
        // Qualities 2 to 7 belong to the compressor core, which is not part
        // of the library yet.
        return false;
    }
}

uint32_t CompressZYNTC(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                       uint32_t pixelFormat, uint32_t quality, uint32_t jobLimit)
{
    if (pixelFormat > ZYNTCII_4bpp || width == 0 || height == 0)
        return 0;
    const bool versionII = pixelFormat >= ZYNTCII_2bpp;
    const bool twoBpp = pixelFormat == ZYNTCI_2bpp_RGB || pixelFormat == ZYNTCI_2bpp_RGBA ||
                        pixelFormat == ZYNTCII_2bpp;
    const uint64_t blockWidth = twoBpp ? 8 : 4;
    const uint64_t pw = (uint64_t(width) + blockWidth - 1) / blockWidth * blockWidth;
    const uint64_t ph = (uint64_t(height) + 3) / 4 * 4;
    const uint64_t size = pw * ph * (twoBpp ? 2 : 4) / 8;
    if (size > UINT32_MAX || pw > kAmtcMaxSide || ph > kAmtcMaxSide)
        return 0;
    if (!source || !destination)
        return uint32_t(size);
    if (!versionII) {
        // ZYNTC I stores its blocks in twiddled order, which only fits
        // power-of-two sides at or above the format's minimum.
        if (pw != width || ph != height || !IsPowerOfTwo(width) || !IsPowerOfTwo(height) ||
            width < blockWidth * 2 || height < 8)
            return 0;
        return EncodeZYNTCByQuality(source, destination, width, height, false, twoBpp, quality, jobLimit)
                   ? uint32_t(size)
                   : 0;
    }
    if (pw == width && ph == height)
        return EncodeZYNTCByQuality(source, destination, width, height, true, twoBpp, quality, jobLimit)
                   ? uint32_t(size)
                   : 0;
    std::vector<uint8_t> padded;
    try {
        padded.resize(size_t(pw * ph * 4));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The padding repeats the image's last columns and rows. An image
    // smaller than what is added (the transcode tiles such levels up to a
    // whole block first) repeats itself instead.
    const auto sourceIndex = [](uint64_t v, uint64_t side, uint64_t padded) {
        return v < side ? v : padded - side <= side ? v - (padded - side) : v % side;
    };
    const size_t rowBytes = size_t(pw) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &padded[y * rowBytes];
        std::memcpy(row, source + size_t(y) * width * 4, size_t(width) * 4);
        for (uint64_t x = width; x < pw; ++x)
            std::memcpy(row + x * 4, row + sourceIndex(x, width, pw) * 4, 4);
    }
    for (uint64_t y = height; y < ph; ++y)
        std::memcpy(&padded[size_t(y) * rowBytes], &padded[size_t(sourceIndex(y, height, ph)) * rowBytes], rowBytes);
    return EncodeZYNTCByQuality(padded.data(), destination, uint32_t(pw), uint32_t(ph), true, twoBpp, quality,
                                jobLimit)
               ? uint32_t(size)
               : 0;
}

} // namespace zyntexture
